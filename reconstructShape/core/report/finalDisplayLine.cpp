/*
 * Builds the closing summary as one string, with the verdict and iteration count through
 * messageText and the real numbers through octaveNumber, so that a NaN reads the same on every
 * platform.
 */
#include "reconstructShape/core/report/report.h"


std::string finalDisplayLine(bool converged, int32_t iterations, double seconds, const std::string& start,
                             const std::string& path, double rms, double noiseStd)
{
    return messageText("reconstructShape: %s after %d iterations (", converged ? "converged" : "not converged",
                       iterations) +
           octaveNumber(seconds, "%.1f") + " s), " + start + " start, " + path +
           " path; reprojection RMS " + octaveNumber(rms, "%.6g") + ", noise std " + octaveNumber(noiseStd, "%.6g") +
           " (W units)\n";
}
