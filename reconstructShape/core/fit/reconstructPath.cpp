#include "reconstructShape/core/fit/fit.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "reconstructShape/core/fit/step.h"
#include "reconstructShape/core/report/report.h"
#include "reconstructShape/core/frame/frame.h"
#include "reconstructShape/core/start/start.h"
#include "reconstructShape/core/fit/fitState.h"
#include "reconstructShape/core/fit/stage.h"
#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

namespace {

const char* startName(StartKind kind)
{
    switch (kind) {
    case StartKind::nonrigid: return "nonrigid";
    case StartKind::rigid: return "rigid";
    case StartKind::given: return "given";
    case StartKind::leading: return "leading";
    }
    return "rigid";
}

// Everything one path needs besides its start and its result, allocated
// after the start (whose own working memory is gone by then).
struct PathMemory {
    PathState state;
    FitWork work;
    QuasiNewtonWork quasiNewton;       // allocated with the quasi-Newton solver only
    std::vector<double> pointCounts;   // F
    std::vector<int32_t> order;        // F
};

bool allocatePath(const PreparedTracks& prepared, int32_t K, const ReconstructionOptions& options,
                  PathMemory* memory, PathResult* path)
{
    const int32_t P = prepared.P;
    const int32_t F = prepared.F;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t modes = static_cast<size_t>(K);
    if (!allocateStepWork(P, F, K, &memory->work.step) ||
        !allocateStageWork(P, F, K, options.maxIterations, &memory->work.stage)) {
        return false;
    }
    try {
        memory->pointCounts.assign(frames, 0.0);
        memory->order.assign(frames, 0);
        path->Q.assign(4 * frames, 0.0);
        path->cameraRows.assign(6 * frames, 0.0);
        path->basis.assign(3 * points * (modes + 1), 0.0);
        path->translations.assign(2 * frames, 0.0);
        path->coeffMeans.assign(modes * frames, 0.0);
        path->frameShapes.clear();
        path->history.clear();
        path->history.reserve(6 * (static_cast<size_t>(std::min(std::max(options.maxIterations, 0), 2048)) + 1));
        path->stages.clear();
        path->stages.reserve(6 * (modes + 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// One row of info.stages for a stage of `modes` modes that took
// `iterations` steps: [modes, RMS, noise std, a, iterations, converged],
// the RMS and noise std from the path's last history row (NaN when the
// stage took no step).
void appendStageRow(int32_t modes, double a, int32_t iterations, bool converged, PathResult* path)
{
    double row[6] = {static_cast<double>(modes), std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::quiet_NaN(), a, 0, converged ? 1.0 : 0.0};
    if (iterations > 0) {
        const double* last = path->history.data() + path->history.size() - 6;
        row[1] = last[0];
        row[2] = last[1];
        row[3] = last[3];
        row[4] = iterations;
    }
    path->stages.insert(path->stages.end(), row, row + 6);
}

}  // namespace

PathData pathData(const PreparedTracks& prepared, double* pointCounts)
{
    const size_t points = static_cast<size_t>(prepared.P);
    const size_t frames = static_cast<size_t>(prepared.F);
    PathData data;
    data.W = prepared.W;
    data.observed = prepared.observed;
    data.P = prepared.P;
    data.F = prepared.F;
    double observedCount = 0;
    for (size_t f = 0; f < frames; ++f) {
        double count = 0;
        for (size_t p = 0; p < points; ++p) count += prepared.observed[p + points * f] ? 1 : 0;
        pointCounts[f] = count;
        observedCount += count;
    }
    data.observedCount = observedCount;
    data.pointCounts = pointCounts;
    data.rmsFloor = 1e-8;
    data.depthPrecision = prepared.depthPrecision;
    data.cameraPrecision = prepared.cameraPrecision;
    return data;
}

ReconstructionStatus startPath(const PathTask& task, ReconstructionTiming* timing, PathStart* start)
{
    const PreparedTracks& prepared = *task.prepared;
    const ReconstructionOptions& options = *task.options;
    const int32_t K = task.K;
    const int32_t firstModes = task.firstModes;
    const auto started = std::chrono::steady_clock::now();
    const int32_t P = prepared.P;
    const int32_t F = prepared.F;
    try {
        if (!allocatePathState(P, F, K, &start->state)) return ReconstructionStatus::outOfMemory;
        std::vector<double> meanShape(3 * static_cast<size_t>(P));
        PathState& state = start->state;

        // The rotations, the mean shape and the first basis.
        const int32_t basisShapes = std::min(firstModes + 1, prepared.shapeLimit);
        const StartTask startTask{prepared.tracks, prepared.centred, prepared.givenQ, P, F, K, basisShapes,
                                  options.start, options.starts, options.seed};
        StartResult rotations{state.Q.data(), state.cameraRows.data(), meanShape.data(), StartKind::rigid,
                              std::numeric_limits<double>::quiet_NaN()};
        const bool found = startRotations(startTask, &rotations);
        start->kind = rotations.kind;
        start->cost = rotations.cost;
        if (!found) return ReconstructionStatus::outOfMemory;
        if (!initialBasis(prepared.centred, state.cameraRows.data(), meanShape.data(), P, F, firstModes,
                          state.basis.data(), &state.noiseVariance)) {
            return ReconstructionStatus::outOfMemory;
        }
        // The floor the iterations keep: a start that fits exactly (given
        // rotations of a motionless object) leaves no residual, and a zero
        // variance makes the first posterior of the modes 0 / 0.
        state.noiseVariance = maxIgnoringNaN(state.noiseVariance, 1e-14);
        state.modes = firstModes;
    } catch (const std::bad_alloc&) {
        return ReconstructionStatus::outOfMemory;
    }
    timing->start += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return ReconstructionStatus::ok;
}

ReconstructionStatus reconstructPath(const PathTask& task, ReconstructionTiming* timing, PathResult* path)
{
    PathStart start;
    const ReconstructionStatus status = startPath(task, timing, &start);
    if (status != ReconstructionStatus::ok) return status;
    return reconstructPath(task, &start, timing, path);
}

ReconstructionStatus reconstructPath(const PathTask& task, PathStart* start, ReconstructionTiming* timing,
                                     PathResult* path)
{
    const PreparedTracks& prepared = *task.prepared;
    const ReconstructionOptions& options = *task.options;
    const ReconstructionObserver& observer = task.observer;
    const int32_t K = task.K;
    const int32_t firstModes = task.firstModes;
    const auto started = std::chrono::steady_clock::now();
    const int32_t P = prepared.P;
    const int32_t F = prepared.F;
    const size_t frames = static_cast<size_t>(F);
    PathMemory memory;
    try {
        if (!allocatePath(prepared, K, options, &memory, path)) {
            return ReconstructionStatus::outOfMemory;
        }
        memory.state = std::move(start->state);
        PathState& state = memory.state;
        const StartKind kind = start->kind;
        const double startCost = start->cost;

        // The sweep order, from the start's rotations.
        if (!sweepOrder(state.Q.data(), F, memory.order.data())) return ReconstructionStatus::outOfMemory;
        std::copy(prepared.translations, prepared.translations + 2 * frames, state.translations.begin());
        state.a = 0;
        state.sweeping = true;
        std::fill(state.coeffMeans.begin(), state.coeffMeans.end(), 0.0);

        FitProblem problem;
        problem.options = &options;
        PathData& data = problem.data;
        data = pathData(prepared, memory.pointCounts.data());
        data.order = memory.order.data();
        const bool quasiNewton = options.solver == Solver::quasiNewton;
        // The quasi-Newton memory's pairs in the alternating step's filled
        // points and prediction, idle while a quasi-Newton stage runs: on
        // dense tracks they would otherwise add about 0.9 times the tracks
        // to the path's peak.
        StepWork& alternating = memory.work.step;
        const IdleArrays idle{alternating.filled.data(), alternating.predicted.data(),
                              std::min(alternating.filled.size(), alternating.predicted.size())};
        if (quasiNewton && !allocateQuasiNewtonWork(data, K, &memory.quasiNewton, idle)) {
            return ReconstructionStatus::outOfMemory;
        }
        timing->start += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        const bool showIterations = options.display == DisplayLevel::iter;
        if (showIterations) {
            char line[256];
            std::snprintf(line, sizeof line, "reconstructShape: %d points, %d frames, %d modes, %s start, %d missing entries\n",
                          static_cast<int>(P), static_cast<int>(F), static_cast<int>(K), startName(kind),
                          static_cast<int>(prepared.missingCount));
            printText(observer, line);
            printText(observer, "  modes  iteration   RMS (W units)   noise std   temporal a   est. distance   seconds\n");
        }

        IterationReport& report = problem.report;
        report.observer = &observer;
        report.showIterations = showIterations;
        report.outScale = prepared.outScale;
        report.iterationsBefore = task.iterationsBefore;
        report.P = P;
        report.F = F;
        report.history = &path->history;

        // The stages: every one runs to its own fixed point, the next one
        // starting from it.
        bool converged = true;
        int32_t iterations = 0;
        memory.work.timing = timing;
        for (int32_t modes = firstModes; modes <= K; ++modes) {
            if (modes > state.modes && !addMode(data, &state, &memory.work.step)) {
                return ReconstructionStatus::outOfMemory;
            }
            StageRun run;
            run.rule = modes == K ? StopRule::shapes : StopRule::fit;
            run.done = iterations;
            ReconstructionStatus status = ReconstructionStatus::ok;
            int32_t stageIterations = 0;
            bool stageConverged = false;
            if (quasiNewton) {
                // A few alternating steps first: from the start, each part
                // given the others moves far in one step where the
                // quasi-Newton memory has yet to learn the curvature.
                ReconstructionOptions warmOptions = options;
                warmOptions.maxIterations = std::min(options.maxIterations, quasiNewtonWarmSteps);
                FitProblem warm = problem;
                warm.options = &warmOptions;
                status = iterateStage(warm, &state, &memory.work, &run);
                if (status != ReconstructionStatus::ok) return status;
                stageIterations = run.iterations;
                StageRun newton = run;
                newton.done = run.done + run.iterations;
                QuasiNewtonRun result;
                ReconstructionOptions newtonOptions = options;
                newtonOptions.maxIterations = std::max(options.maxIterations - stageIterations, 0);
                FitProblem rest = problem;
                rest.options = &newtonOptions;
                status = quasiNewtonStage(rest, &state, &memory.work, &memory.quasiNewton, &newton, &result);
                if (status != ReconstructionStatus::ok) return status;
                stageIterations += newton.iterations;
                stageConverged = newton.converged;
                path->evaluations += result.evaluations;
                path->gradientSize = result.gradientSize;
            } else {
                status = iterateStage(problem, &state, &memory.work, &run);
                if (status != ReconstructionStatus::ok) return status;
                stageIterations = run.iterations;
                stageConverged = run.converged;
            }
            iterations += stageIterations;
            appendStageRow(modes, state.a, stageIterations, stageConverged, path);
            converged = converged && stageConverged;
        }
        const bool releaseDepth = task.releasePrior && data.depthPrecision > 0;
        const bool releaseCamera = task.releaseCameraPrior && data.cameraPrecision > 0;
        if (quasiNewton && (releaseDepth || releaseCamera)) {
            // From the prior's maximum to the tracks' own: whether it is
            // one is this stage's to say.
            if (releaseDepth) data.depthPrecision = 0;
            if (releaseCamera) data.cameraPrecision = 0;
            StageRun run;
            run.rule = StopRule::shapes;
            run.done = iterations;
            QuasiNewtonRun result;
            const ReconstructionStatus status =
                quasiNewtonStage(problem, &state, &memory.work, &memory.quasiNewton, &run, &result);
            if (status != ReconstructionStatus::ok) return status;
            iterations += run.iterations;
            path->evaluations += result.evaluations;
            path->gradientSize = result.gradientSize;
            appendStageRow(K, state.a, run.iterations, run.converged, path);
            converged = run.converged;
        }

        // The shapes under the final posterior, and the depth checks.
        StepWork& step = memory.work.step;
        // With the depth prior the posterior is the fit's, given its zero
        // depths too; log p(W | theta) alone is the tracks' likelihood, and
        // what the zeros add to it is kept apart.
        double joint = 0;
        const PosteriorOutputs posterior{path->coeffMeans.data(), step.coeffMoments.data(), step.residuals.data(),
                                         step.filled.data(), step.lagMoments.data(), &joint};
        if (!posteriorStep(state, data, options.temporalPrior, posterior, data.depthPrecision)) {
            return ReconstructionStatus::outOfMemory;
        }
        path->logLikelihood = joint;
        if (data.depthPrecision > 0) {
            PosteriorOutputs tracksOnly;
            tracksOnly.logLikelihood = &path->logLikelihood;
            if (!posteriorStep(state, data, options.temporalPrior, tracksOnly)) return ReconstructionStatus::outOfMemory;
            path->logPrior = joint - path->logLikelihood;
        }
        // The camera-motion prior's part, which the fits are compared by too.
        path->logPrior += cameraMotionPrior(state.cameraRows.data(), F, data.cameraPrecision, nullptr);
        // The step's arrays are done with: its shapes become the path's, and
        // its basis vector and prediction hold one frame's scratch.
        expectedShapes(state.basis.data(), path->coeffMeans.data(), P, F, K, step.frameShapes.data());
        depthMeasures(state.cameraRows.data(), step.frameShapes.data(), P, F, step.basisVector.data(),
                      step.predicted.data(), &path->depthDetermination, &path->depthExcess);
        // With modes, depth is determined only as far as the cameras turn
        // independently of the modes' coefficients: a turning that follows
        // the deformation explains it rather than showing depth.
        if (K > 0) {
            path->depthDetermination = modeDepthDetermination(state.cameraRows.data(), path->coeffMeans.data(),
                                                              step.coeffMoments.data(), F, K, &memory.work.stage.depth);
        }
        path->frameShapes = std::move(step.frameShapes);
        if (path->depthExcess > implausibleDepthLevel) converged = false;

        std::copy(state.Q.begin(), state.Q.end(), path->Q.begin());
        std::copy(state.cameraRows.begin(), state.cameraRows.end(), path->cameraRows.begin());
        std::copy(state.basis.begin(), state.basis.end(), path->basis.begin());
        std::copy(state.translations.begin(), state.translations.end(), path->translations.begin());
        path->noiseVariance = state.noiseVariance;
        path->a = state.a;
        path->converged = converged;
        path->start = kind;
        path->startCost = startCost;
    } catch (const std::bad_alloc&) {
        return ReconstructionStatus::outOfMemory;
    }
    return ReconstructionStatus::ok;
}
