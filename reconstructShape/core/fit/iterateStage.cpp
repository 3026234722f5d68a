#include "reconstructShape/core/fit/iterateStage.h"

#include <chrono>
#include <limits>

#include "reconstructShape/core/fit/acceleratedStage.h"
#include "reconstructShape/core/fit/alternatingStep.h"
#include "reconstructShape/core/fit/shapeCheckpoint.h"

ReconstructionStatus iterateStage(const PathData& data, const ReconstructionOptions& options,
                                  StopRule rule, const IterationReport& report, int32_t done, PathState* state,
                                  StepWork* step, StageWork* stage, ReconstructionTiming* timing, int32_t* iterations,
                                  bool* converged)
{
    if (options.acceleration) {
        return acceleratedStage(data, options, rule, report, done, state, step, stage, timing, iterations, converged);
    }
    *iterations = 0;
    *converged = false;
    stage->values.clear();
    clearShapeCheckpoint(&stage->checkpoint);
    double distance = std::numeric_limits<double>::infinity();
    int settled = 0;
    for (int32_t iteration = 1; iteration <= options.maxIterations; ++iteration) {
        const auto clock = std::chrono::steady_clock::now();
        double rms = std::numeric_limits<double>::quiet_NaN();
        if (!alternatingStep(data, options, state, &rms, step, timing)) return ReconstructionStatus::outOfMemory;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
        bool checked = false;
        if (!stopEstimate(rule, data, *state, step->coeffMoments.data(), options.zeroUndeterminedDepth, rms,
                          iteration, 10, 50, stage, &distance, &checked)) {
            return ReconstructionStatus::outOfMemory;
        }
        *iterations = iteration;
        const ReconstructionStatus status =
            reportIteration(report, *state, rms, step->frameShapes.data(), distance, done + iteration, seconds);
        if (status != ReconstructionStatus::ok) return status;
        if (!checked) continue;
        settled = distance < options.tolerance ? settled + 1 : 0;
        if (settled >= 3) {
            *converged = true;
            break;
        }
    }
    return ReconstructionStatus::ok;
}
