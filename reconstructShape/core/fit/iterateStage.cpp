/*
 * Repeats the alternating step at a fixed mode count until the stop estimate stays below tolerance
 * or the iteration limit is reached. Each pass steps the state, updates the estimate from the
 * step's moments and RMS, then reports the step, so the report carries the current estimate. With
 * acceleration on, the whole stage is handed to acceleratedStage instead.
 */
#include "reconstructShape/core/fit/stage.h"

#include <chrono>
#include <limits>

#include "reconstructShape/core/fit/step.h"
#include "reconstructShape/core/fit/fitState.h"

ReconstructionStatus iterateStage(const FitProblem& problem, PathState* state, FitWork* work, StageRun* run)
{
    const ReconstructionOptions& options = *problem.options;
    if (options.acceleration) return acceleratedStage(problem, state, work, run);
    StepWork* step = &work->step;
    StageWork* stage = &work->stage;
    run->iterations = 0;
    run->converged = false;
    stage->values.clear();
    // The work is shared by the path's stages, so the RMS values and the checkpoint left by an
    // earlier stage must go before the first estimate.
    clearShapeCheckpoint(&stage->checkpoint);
    stage->stop = StopCheck{run->rule, 10, 50};
    int settled = 0;
    for (int32_t iteration = 1; iteration <= options.maxIterations; ++iteration) {
        const auto clock = std::chrono::steady_clock::now();
        double rms = std::numeric_limits<double>::quiet_NaN();
        if (!alternatingStep(problem, state, step, work->timing, &rms)) return ReconstructionStatus::outOfMemory;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
        if (!stopEstimate(problem, *state, step->coeffMoments.data(), rms, iteration, stage)) {
            return ReconstructionStatus::outOfMemory;
        }
        run->iterations = iteration;
        const StepRecord record{rms, stage->stop.distance, run->done + iteration, seconds};
        // run->iterations is already updated here, so a stage ended by the report still counts
        // this step.
        const ReconstructionStatus status = reportIteration(problem.report, *state, record, step->frameShapes.data());
        if (status != ReconstructionStatus::ok) return status;
        // Steps without a new estimate neither extend nor break the run of settled checks: with a
        // check every 50 steps, three in a row span 100 steps.
        if (!stage->stop.checked) continue;
        // A NaN distance compares false and so restarts the count.
        settled = stage->stop.distance < options.tolerance ? settled + 1 : 0;
        if (settled >= 3) {
            run->converged = true;
            break;
        }
    }
    return ReconstructionStatus::ok;
}
