#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "reconstructShape/core/frame/frame.h"
#include "reconstructShape/core/report/report.h"

#include "reconstructShape/core/fit/fit.h"
#include "reconstructShape/core/fit/stage.h"
#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

namespace {

// How often the stage re-expresses the modes (expandCoefficients): the move
// costs one evaluation, and the directions it crosses are ones the steps
// in between leave almost where they were, so every tenth step keeps its
// cost small and still crosses them.
const int32_t expandEvery = 10;

// The pairs the memory holds, oldest first, in a ring of qn->memory slots.
struct PairRing {
    int32_t first = 0;
    int32_t held = 0;
    double scale = 1;  // the initial matrix's scale, s'y / y'C^-1 y of the newest pair
};

// d <- H g by the two-loop recursion over the ring's pairs, with the
// curvature's inverse at the current state as the initial matrix.
void quasiNewtonDirection(const FitProblem& problem, const PathState& state, QuasiNewtonWork* qn,
                          const PairRing& ring, size_t count, double* d)
{
    const double* g = qn->gradient.data();
    for (size_t i = 0; i < count; ++i) d[i] = g[i];
    const int32_t memory = qn->memory;
    for (int32_t back = ring.held - 1; back >= 0; --back) {
        const size_t slot = static_cast<size_t>((ring.first + back) % memory);
        const double* s = qn->pairsS + slot * count;
        const double* y = qn->pairsY + slot * count;
        qn->alpha[slot] = qn->rho[slot] * parameterDot(s, d, count);
        for (size_t i = 0; i < count; ++i) d[i] -= qn->alpha[slot] * y[i];
    }
    applyInverseCurvature(problem, state, &qn->current, d);
    for (size_t i = 0; i < count; ++i) d[i] *= ring.scale;
    for (int32_t forward = 0; forward < ring.held; ++forward) {
        const size_t slot = static_cast<size_t>((ring.first + forward) % memory);
        const double* s = qn->pairsS + slot * count;
        const double* y = qn->pairsY + slot * count;
        const double beta = qn->rho[slot] * parameterDot(y, d, count);
        for (size_t i = 0; i < count; ++i) d[i] += (qn->alpha[slot] - beta) * s[i];
    }
}

// The gradient with a held at a bound of its range ([0, 0.9999]) where it
// would leave it: that parameter is then fixed, so that no step counts on
// a gain that the bound takes away.
void holdBound(const PathState& state, const ParameterLayout& layout, double* gradient)
{
    double& g = gradient[layout.temporal];
    if ((state.a <= 0 && g < 0) || (state.a >= 0.9999 && g > 0)) g = 0;
}

// The step's shapes array, idle in a stage whose observer reads no shapes,
// lent to the stop test's checkpoint while the stage runs: on tracks whose
// shapes the checkpoint cannot keep in its own budget, each check then forms
// only the new state's shapes.
struct LentShapes {
    ShapeCheckpoint* checkpoint = nullptr;
    LentShapes(ShapeCheckpoint* to, double* idle) : checkpoint(idle ? to : nullptr)
    {
        if (checkpoint) lendCameraShapes(checkpoint, idle);
    }
    ~LentShapes()
    {
        if (checkpoint) returnCameraShapes(checkpoint);
    }
    LentShapes(const LentShapes&) = delete;
    LentShapes& operator=(const LentShapes&) = delete;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ReconstructionStatus quasiNewtonStage(const FitProblem& problem, PathState* state, FitWork* work,
                                      QuasiNewtonWork* qn, StageRun* run, QuasiNewtonRun* result)
{
    const PathData& data = problem.data;
    const ReconstructionOptions& options = *problem.options;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const ParameterLayout layout = parameterLayout(P, F, state->modes);
    const size_t count = layout.count;
    run->iterations = 0;
    run->converged = false;
    *result = QuasiNewtonRun{};

    auto clock = std::chrono::steady_clock::now();
    LikelihoodValue value;
    if (!likelihoodGradient(problem, state, &qn->current, qn->gradient.data(), &value)) {
        return ReconstructionStatus::outOfMemory;
    }
    factorCurvature(problem, *state, &qn->current);
    holdBound(*state, layout, qn->gradient.data());
    work->timing->posterior += secondsSince(clock);
    result->evaluations = 1;
    double logLikelihood = value.logLikelihood;
    double squares = value.squares;
    double previousRms = std::sqrt(squares / (2 * data.observedCount));
    ShapeCheckpoint& checkpoint = work->stage.checkpoint;
    const bool observerShapes = problem.report.observer->iteration && problem.report.observer->shapes;
    const LentShapes lent(&checkpoint, observerShapes ? nullptr : work->step.frameShapes.data());
    clearShapeCheckpoint(&checkpoint);
    checkShapes(*state, P, F, 3, &checkpoint);

    PairRing ring;
    double* d = qn->direction.data();
    double* step = qn->step.data();
    int settled = 0;
    bool stalled = false;
    // Whether the stop reads the shapes with their depth: not while the
    // cameras' spread says that the depth is dropped from the result (then
    // the depth that drifts along the trade of depth for turn does not hold
    // the stop back), until the likelihood's profile, read once where the
    // rest has settled, says that the depth is determined after all.
    bool withDepth = !options.zeroUndeterminedDepth;
    for (int32_t iteration = 1; iteration <= options.maxIterations; ++iteration) {
        clock = std::chrono::steady_clock::now();
        quasiNewtonDirection(problem, *state, qn, ring, count, d);
        double slope = parameterDot(qn->gradient.data(), d, count);
        bool plain = ring.held == 0;
        if (!(slope > 0)) {
            ring = PairRing{};
            plain = true;
            quasiNewtonDirection(problem, *state, qn, ring, count, d);
            slope = parameterDot(qn->gradient.data(), d, count);
        }
        bool accepted = false;
        double length = 1;
        double trialLikelihood = logLikelihood;
        double trialSquares = squares;
        while (slope > 0 && !accepted) {
            length = cappedStepLength(d, layout, F);
            for (int tries = 0; tries < 40 && !accepted; ++tries) {
                for (size_t i = 0; i < count; ++i) step[i] = length * d[i];
                moveState(*state, step, P, F, options.temporalPrior, &qn->trialState);
                if (!likelihoodGradient(problem, &qn->trialState, &qn->trial, qn->trialGradient.data(), &value)) {
                    return ReconstructionStatus::outOfMemory;
                }
                ++result->evaluations;
                holdBound(qn->trialState, layout, qn->trialGradient.data());
                trialLikelihood = value.logLikelihood;
                trialSquares = value.squares;
                if (std::isfinite(trialLikelihood) && trialLikelihood >= logLikelihood + 1e-4 * length * slope) {
                    accepted = true;
                } else {
                    length *= 0.5;
                }
            }
            if (accepted || plain) break;
            // The memory's direction led nowhere: once more along the
            // curvature's own.
            ring = PairRing{};
            plain = true;
            quasiNewtonDirection(problem, *state, qn, ring, count, d);
            slope = parameterDot(qn->gradient.data(), d, count);
        }
        if (!accepted) {
            stalled = true;
            work->timing->posterior += secondsSince(clock);
            break;
        }
        factorCurvature(problem, qn->trialState, &qn->trial);
        // The pair: s the step, y the change of the gradient of
        // -log p.
        const int32_t memory = qn->memory;
        const size_t slot = static_cast<size_t>(ring.held < memory ? (ring.first + ring.held) % memory : ring.first);
        double* s = qn->pairsS + slot * count;
        double* y = qn->pairsY + slot * count;
        for (size_t i = 0; i < count; ++i) {
            s[i] = step[i];
            y[i] = qn->gradient[i] - qn->trialGradient[i];
        }
        const double sy = parameterDot(s, y, count);
        if (sy > 0 && memory > 0) {
            qn->rho[slot] = 1 / sy;
            // The initial matrix scaled to the newest pair: the complete-data
            // curvature overstates the observed data's, by the information
            // the coefficients' posterior does not hold.
            double* scratch = qn->direction.data();
            for (size_t i = 0; i < count; ++i) scratch[i] = y[i];
            applyInverseCurvature(problem, qn->trialState, &qn->trial, scratch);
            const double yHy = parameterDot(y, scratch, count);
            if (yHy > 0) ring.scale = sy / yHy;
            if (ring.held < memory) {
                ++ring.held;
            } else {
                ring.first = (ring.first + 1) % memory;
            }
        }
        std::swap(*state, qn->trialState);
        std::swap(qn->current, qn->trial);
        std::swap(qn->gradient, qn->trialGradient);
        logLikelihood = trialLikelihood;
        squares = trialSquares;
        // Every expandEvery steps, the move along the flattest directions,
        // in closed form.
        if (state->modes > 0 && iteration % expandEvery == 0 && expandCoefficients(*state, qn->current, P, F, options.temporalPrior, &qn->trialState)) {
            if (!likelihoodGradient(problem, &qn->trialState, &qn->trial, qn->trialGradient.data(), &value)) {
                return ReconstructionStatus::outOfMemory;
            }
            ++result->evaluations;
            if (std::isfinite(value.logLikelihood) && value.logLikelihood >= logLikelihood) {
                factorCurvature(problem, qn->trialState, &qn->trial);
                holdBound(qn->trialState, layout, qn->trialGradient.data());
                std::swap(*state, qn->trialState);
                std::swap(qn->current, qn->trial);
                std::swap(qn->gradient, qn->trialGradient);
                logLikelihood = value.logLikelihood;
                squares = value.squares;
            }
        }
        work->timing->posterior += secondsSince(clock);

        const double rms = std::sqrt(squares / (2 * data.observedCount));
        double change = 0;
        if (run->rule == StopRule::fit) {
            // A stage on the way to K prepares the next one's start: it
            // ends when its fit stops improving, long before its shapes
            // settle along the flat directions the next stage reshapes.
            change = std::abs(rms - previousRms) / std::max(rms, data.rmsFloor);
            previousRms = rms;
        } else {
            int32_t rows = 3;
            if (!withDepth) {
                try {
                    const double determination =
                        modeDepthDetermination(state->cameraRows.data(), state->coeffMeans.data(),
                                               qn->current.coeffMoments.data(), F, state->modes, &work->stage.depth);
                    if (determination < weakMotionLimit) rows = 2;
                } catch (const std::bad_alloc&) {
                    return ReconstructionStatus::outOfMemory;
                }
            }
            checkShapes(*state, P, F, rows, &checkpoint);
            change = checkpoint.lastChange;
        }
        settled = change < options.tolerance / 30 ? settled + 1 : 0;
        run->iterations = iteration;
        double* shapes = nullptr;
        if (observerShapes) {
            shapes = work->step.frameShapes.data();
            expectedShapes(state->basis.data(), state->coeffMeans.data(), P, F, state->modes, shapes);
        }
        const StepRecord record{rms, change, run->done + iteration, secondsSince(clock)};
        const ReconstructionStatus status = reportIteration(problem.report, *state, record, shapes);
        if (status != ReconstructionStatus::ok) return status;
        if (settled >= 3 && run->rule == StopRule::shapes && !withDepth && checkpoint.rows == 2) {
            // Settled without the depth: is it to be dropped?
            DepthProfile profile;
            if (!depthProfile(problem, *state, DepthProfileWork{qn, &work->stage.candidate1}, &profile)) {
                return ReconstructionStatus::outOfMemory;
            }
            result->evaluations += profile.evaluations;
            // The profile ran in the stage's arrays (not in its pairs): the
            // state's gradient and curvature once more.
            if (!likelihoodGradient(problem, state, &qn->current, qn->gradient.data(), &value)) {
                return ReconstructionStatus::outOfMemory;
            }
            ++result->evaluations;
            factorCurvature(problem, *state, &qn->current);
            holdBound(*state, layout, qn->gradient.data());
            withDepth = true;
            if (!(profile.relativeStd > depthStdLevel) && !(profile.gain > depthGainLimit)) {
                // It is kept: the stage goes on until it settles with it.
                settled = 0;
                clearShapeCheckpoint(&checkpoint);
                checkShapes(*state, P, F, 3, &checkpoint);
                continue;
            }
        }
        if (settled >= 3) {
            run->converged = true;
            break;
        }
    }

    // The gradient's size in the curvature's metric, and the predicted gain
    // that is left.
    for (size_t i = 0; i < count; ++i) d[i] = qn->gradient[i];
    applyInverseCurvature(problem, *state, &qn->current, d);
    const double decrement = parameterDot(qn->gradient.data(), d, count);
    result->gradientSize = std::sqrt(std::max(decrement, 0.0));
    if (stalled && decrement / 2 < 1e-6) run->converged = true;
    return ReconstructionStatus::ok;
}
