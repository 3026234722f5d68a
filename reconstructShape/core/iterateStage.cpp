/*
 * Runs one stage of the fit as alternating steps until the estimated distance to the fixed point
 * stays below the tolerance or the iteration limit is reached; with acceleration on, the whole
 * stage goes to acceleratedStage. Each pass updates the state, appends its rms to the stage's
 * history, derives a relative distance from that history and reports both. Reaching the limit
 * still returns ok, with converged left false.
 */
#include "reconstructShape/core/iterateStage.h"

#include <chrono>
#include <limits>
#include <new>

#include "reconstructShape/core/acceleratedStage.h"
#include "reconstructShape/core/alternatingStep.h"
#include "reconstructShape/core/distanceToFixedPoint.h"
#include "reconstructShape/core/octaveMinMax.h"

ReconstructionStatus iterateStage(const PathData& data, const ReconstructionOptions& options,
                                  const IterationReport& report, int32_t done, PathState* state, StepWork* step,
                                  StageWork* stage, ReconstructionTiming* timing, int32_t* iterations,
                                  bool* converged)
{
    if (options.acceleration) {
        return acceleratedStage(data, options, report, done, state, step, stage, timing, iterations, converged);
    }
    *iterations = 0;
    *converged = false;
    std::vector<double>& values = stage->values;
    // The distance is estimated from this stage's rms values alone, so none of an earlier stage
    // may remain.
    values.clear();
    int settled = 0;
    for (int32_t iteration = 1; iteration <= options.maxIterations; ++iteration) {
        const auto clock = std::chrono::steady_clock::now();
        double rms = std::numeric_limits<double>::quiet_NaN();
        if (!alternatingStep(data, options, state, &rms, step, timing)) return ReconstructionStatus::outOfMemory;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
        try {
            values.push_back(rms);
        } catch (const std::bad_alloc&) {
            return ReconstructionStatus::outOfMemory;
        }
        // The distance is relative to the rms, with rmsFloor as the least divisor, which also
        // stands in for a NaN rms.
        const double distance =
            distanceToFixedPoint(values.data(), values.size(), 10, data.rmsRounding) / maxIgnoringNaN(rms, data.rmsFloor);
        *iterations = iteration;
        const ReconstructionStatus status =
            reportIteration(report, *state, rms, step->frameShapes.data(), distance, done + iteration, seconds);
        if (status != ReconstructionStatus::ok) return status;
        // A distance at or above the tolerance, or a NaN one, restarts the count, so three passes
        // in a row must settle: counts of 1, 2, 0, 1, 2, 3 stop at the sixth.
        settled = distance < options.tolerance ? settled + 1 : 0;
        if (settled >= 3) {
            *converged = true;
            break;
        }
    }
    return ReconstructionStatus::ok;
}
