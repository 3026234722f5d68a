#include "reconstructShape/core/report/report.h"


void reconstructionWarnings(double depthDetermination, double depthExcess, bool converged, int32_t iterations,
                            const ReconstructionOptions& options, std::vector<ReconstructionWarning>* warnings)
{
    if (depthDetermination < weakMotionLimit) {
        warnings->push_back(
            {"reconstructShape:weakMotion",
             "The cameras turn too little relative to the object to determine depth (depth determination " +
                 octaveNumber(depthDetermination, "%.3g") + ", below 0.01): the depth of the shapes is unreliable" +
                 (options.zeroUndeterminedDepth ? ", and is returned as 0 along every camera's viewing direction."
                                                : ".")});
    }
    if (depthExcess > 2) {
        warnings->push_back({"reconstructShape:implausibleDepth",
                             "The shapes hold " + octaveNumber(depthExcess, "%.3g") +
                                 " times the depth that any rigid shape seen by these cameras could (at most 1, "
                                 "here above 2): the reconstruction is not to be trusted, although the iteration "
                                 "settled."});
    } else if (!converged && options.maxIterations > 0) {
        warnings->push_back({"reconstructShape:notConverged",
                             messageText("reconstructShape stopped at %d iterations before reaching its fixed point "
                                         "(tolerance ",
                                         iterations) +
                                 octaveNumber(options.tolerance, "%.3g") + ")."});
    }
}
