/*
 * Measures how well a finished path's depth is determined: it rebuilds an iteration state from the
 * path's stored parameters, runs depthProfile on it and stores the resulting spread and gain back
 * in the path. The fitted parameters themselves are only read.
 */
#include "reconstructShape/core/fit/fit.h"

#include <algorithm>
#include <new>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

ReconstructionStatus profilePathDepth(const PathTask& task, PathResult* path)
{
    const PreparedTracks& prepared = *task.prepared;
    const int32_t K = task.K;
    try {
        // PathData refers to the counts by a bare pointer, so this vector has to live as long as
        // problem does.
        std::vector<double> pointCounts(static_cast<size_t>(prepared.F));
        FitProblem problem;
        problem.options = task.options;
        problem.data = pathData(prepared, pointCounts.data());

        // The path's parameters as a state; its work (a quasi-Newton stage's
        // without the pairs, and a spare state) the profile allocates.
        PathState state;
        if (!allocatePathState(prepared.P, prepared.F, K, &state)) return ReconstructionStatus::outOfMemory;
        // Each copy takes its length from the path's array, which must therefore not exceed the
        // size just allocated for K modes.
        std::copy(path->Q.begin(), path->Q.end(), state.Q.begin());
        std::copy(path->cameraRows.begin(), path->cameraRows.end(), state.cameraRows.begin());
        std::copy(path->basis.begin(), path->basis.end(), state.basis.begin());
        std::copy(path->translations.begin(), path->translations.end(), state.translations.begin());
        std::copy(path->coeffMeans.begin(), path->coeffMeans.end(), state.coeffMeans.begin());
        state.noiseVariance = path->noiseVariance;
        state.a = path->a;
        state.sweeping = false;
        // allocatePathState leaves modes alone, so it is set here to match the layout of the
        // copied basis and coefficients.
        state.modes = K;

        DepthProfile profile;
        if (!depthProfile(problem, state, DepthProfileWork{}, &profile)) return ReconstructionStatus::outOfMemory;
        // Reached only on success; after a failure the path keeps its earlier depth values.
        path->depthStd = profile.relativeStd;
        path->depthGain = profile.gain;
    } catch (const std::bad_alloc&) {
        return ReconstructionStatus::outOfMemory;
    }
    return ReconstructionStatus::ok;
}
