/*
 * Runs one stage of the fit in cycles of plain alternating steps, each full cycle followed by an
 * attempt to jump ahead along the path they trace. The plain steps change state in place, while
 * the jump is tried on a separate copy that replaces state only if its error is no worse. Tried
 * steps are counted and reported even when rejected, and a report status other than ok ends the
 * stage at once. After each full cycle stopEstimate supplies the distance that decides
 * convergence.
 */
#include "reconstructShape/core/fit/stage.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>

#include "reconstructShape/core/fit/step.h"
#include "reconstructShape/core/fit/fitState.h"
#include "reconstructShape/core/numerics/numerics.h"

namespace {

// The 2-norm of x[0..n-1], accumulated scaled by the largest magnitude so
// far so that no square overflows or underflows.
double scaledNorm(const double* x, size_t n)
{
    // For (3, 4): 3 sets scale = 3 and sum = 1; 4 then gives sum = 0.5625 + 1 and scale = 4, so
    // the result is 4 * 1.25 = 5. All zeros give 0 because scale stays 0, and a NaN entry gives
    // NaN.
    double scale = 0, sum = 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = std::fabs(x[i]);
        if (scale == t) {
            sum += 1;
        } else if (scale < t) {
            const double ratio = scale / t;
            sum *= ratio * ratio;
            sum += 1;
            scale = t;
        } else if (t != 0) {
            const double ratio = t / scale;
            sum += ratio * ratio;
        }
    }
    return scale * std::sqrt(sum);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ReconstructionStatus acceleratedStage(const FitProblem& problem, PathState* state, FitWork* work, StageRun* run)
{
    const ReconstructionOptions& options = *problem.options;
    const IterationReport& report = problem.report;
    StepWork* step = &work->step;
    StageWork* stage = &work->stage;
    const int32_t P = problem.data.P;
    const int32_t F = problem.data.F;
    const int32_t stride = 8;
    const double stepGrowth = 4;
    int32_t cycles = 0;
    double stepLimit = 1;
    int settled = 0;
    run->converged = false;
    run->iterations = 0;
    stage->values.clear();
    clearShapeCheckpoint(&stage->checkpoint);
    stage->stop = StopCheck{run->rule, 1, 3};
    // A reference, so the records made below carry the estimate of the latest check.
    const double& distance = stage->stop.distance;
    const size_t geometry = geometryCount(*state, P, F);
    // The two parameters after the geometry are extrapolated with the rest but left out of both
    // norms.
    const size_t parameters = geometry + 2;
    int32_t iteration = 0;
    double rms = std::numeric_limits<double>::quiet_NaN();

    while (iteration < options.maxIterations) {
        stageParameters(*state, state->Q.data(), P, F, stage->theta0.data());
        bool haveSecond = false;
        for (int32_t s = 1; s <= 2 * stride; ++s) {
            if (iteration >= options.maxIterations) break;
            ++iteration;
            const auto clock = std::chrono::steady_clock::now();
            if (!alternatingStep(problem, state, step, work->timing, &rms)) return ReconstructionStatus::outOfMemory;
            const double seconds = secondsSince(clock);
            if (s == stride) copyPathState(*state, &stage->candidate1);
            // After 2 stride steps the state itself is theta2's.
            if (s == 2 * stride) haveSecond = true;
            run->iterations = iteration;
            const StepRecord record{rms, distance, run->done + iteration, seconds};
            const ReconstructionStatus status = reportIteration(report, *state, record, step->frameShapes.data());
            if (status != ReconstructionStatus::ok) return status;
        }
        // The iterations ran out before theta2: state stays at the last plain step and the stage
        // ends unconverged.
        if (!haveSecond) break;

        // q and -q are the same rotation; without a common reference a sign flip between the two
        // states would look like a large change.
        const double* reference = stage->candidate1.Q.data();
        stageParameters(stage->candidate1, reference, P, F, stage->theta1.data());
        stageParameters(*state, reference, P, F, stage->theta2.data());
        // r and v take theta1's and theta2's places, each value read before
        // it is overwritten; the extrapolated theta takes theta0's.
        double* theta0 = stage->theta0.data();
        double* r = stage->theta1.data();
        double* v = stage->theta2.data();
        for (size_t k = 0; k < parameters; ++k) {
            const double theta1 = r[k];
            r[k] = theta1 - theta0[k];
            v[k] = v[k] - theta1 - r[k];
        }
        const double rLength = scaledNorm(r, geometry);
        const double vLength = scaledNorm(v, geometry);
        double alpha = -1;
        if (vLength > 0 && std::isfinite(rLength / vLength)) {
            // The ratio is raised to at least 1, then capped: ratio 6 with limit 4 gives alpha =
            // -4. In the first cycle the limit is 1, so alpha is -1.
            alpha = -minIgnoringNaN(maxIgnoringNaN(rLength / vLength, 1.0), stepLimit);
        }
        // At alpha = -1 the formula gives theta0 + 2r + v = theta2, the state already at hand, so
        // no step is spent on it.
        if (alpha < -1 && iteration < options.maxIterations) {
            double* theta = theta0;
            // For values 1, 3, 4: r = 2, v = -1 and alpha = -2 give 1 + 8 - 4 = 5, the limit of a
            // sequence whose changes halve each time.
            for (size_t k = 0; k < parameters; ++k) theta[k] = theta0[k] - 2 * alpha * r[k] + alpha * alpha * v[k];
            PathState* extrapolated = &stage->extrapolated;
            // A copy, because state must remain at theta2 in case the jump is rejected.
            copyPathState(*state, extrapolated);
            stateFromParameters(theta, P, F, options.temporalPrior, extrapolated);
            ++iteration;
            const auto clock = std::chrono::steady_clock::now();
            double stabilisedRms = std::numeric_limits<double>::quiet_NaN();
            if (!alternatingStep(problem, extrapolated, step, work->timing, &stabilisedRms)) {
                return ReconstructionStatus::outOfMemory;
            }
            const double seconds = secondsSince(clock);
            run->iterations = iteration;
            const StepRecord record{stabilisedRms, distance, run->done + iteration, seconds};
            const ReconstructionStatus status =
                reportIteration(report, *extrapolated, record, step->frameShapes.data());
            if (status != ReconstructionStatus::ok) return status;
            if (stabilisedRms <= rms && std::isfinite(stabilisedRms)) {
                copyPathState(*extrapolated, state);
                rms = stabilisedRms;
                if (alpha == -stepLimit) stepLimit = stepGrowth * stepLimit;
            } else {
                stepLimit = std::fmax(1.0, stepLimit / stepGrowth);
            }
        } else if (alpha == -stepLimit) {
            // Without a jump the limit grows only if alpha reached it: alpha = -1 raises a limit
            // of 1 to 4 but leaves a limit of 4 alone.
            stepLimit = stepGrowth * stepLimit;
        }
        if (!stopEstimate(problem, *state, step->coeffMoments.data(), rms, ++cycles, stage)) {
            return ReconstructionStatus::outOfMemory;
        }
        // A cycle without a check leaves settled as it is.
        if (!stage->stop.checked) continue;
        (*report.history)[report.history->size() - 4] = distance;
        // Three checks in a row must fall below the tolerance; one that does not, infinity
        // included, starts the count again.
        settled = distance < options.tolerance ? settled + 1 : 0;
        if (settled >= 3) {
            run->converged = true;
            break;
        }
    }
    // Also returned when the iterations run out; run->converged tells the two endings apart.
    return ReconstructionStatus::ok;
}
