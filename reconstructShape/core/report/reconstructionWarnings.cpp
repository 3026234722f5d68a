/*
 * Turns the fit's depth measures and convergence state into warnings, appended to the caller's
 * list in the order they are to be raised. Weak motion is tested on its own, while implausible
 * depth and missing convergence exclude each other, so at most two are added. The
 * zeroUndeterminedDepth option only changes the wording here; no shape is touched.
 */
#include "reconstructShape/core/report/report.h"


void reconstructionWarnings(double depthStd, double depthExcess, bool converged, int32_t iterations,
                            const ReconstructionOptions& options, std::vector<ReconstructionWarning>* warnings)
{
    // A NaN measure fails this comparison and the next, so it raises no depth warning; an infinite
    // depthStd is printed as Inf.
    if (depthStd > depthStdLevel) {
        warnings->push_back(
            {"reconstructShape:weakMotion",
             "The cameras turn too little relative to the object to determine depth (its standard deviation is " +
                 octaveNumber(depthStd, "%.3g") + " of itself, above " + octaveNumber(depthStdLevel, "%.3g") +
                 "): the depth of the shapes is unreliable" +
                 (options.zeroUndeterminedDepth ? ", and is returned as 0 along every camera's viewing direction."
                                                : ".")});
    }
    if (depthExcess > implausibleDepthLevel) {
        warnings->push_back({"reconstructShape:implausibleDepth",
                             "The shapes reach " + octaveNumber(depthExcess, "%.3g") +
                                 " times deeper along the cameras' viewing directions than they spread in the "
                                 "images (here above " +
                                 octaveNumber(implausibleDepthLevel, "%.3g") +
                                 "): the reconstruction is not to be trusted, although the iteration settled" +
                                 (options.zeroUndeterminedDepth
                                      ? "; its depth is returned as 0 along every camera's viewing direction."
                                      : ".")});
    } else if (!converged && options.maxIterations > 0) {
        warnings->push_back({"reconstructShape:notConverged",
                             messageText("reconstructShape stopped at %d iterations before reaching its fixed point "
                                         "(tolerance ",
                                         iterations) +
                                 octaveNumber(options.tolerance, "%.3g") + ")."});
    }
}
