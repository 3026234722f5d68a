#include "reconstructShape/core/fit/fit.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

namespace {

// Each factored block (lower Cholesky factor, n x n) in place of its
// inverse, s2 A^-1: the covariance the curvature A / s2 implies.
void invertFactors(size_t n, double s2, std::vector<double>* blocks)
{
    const size_t values = n * n;
    const Eigen::Index size = static_cast<Eigen::Index>(n);
    Eigen::MatrixXd inverse(size, size);
    for (size_t start = 0; start + values <= blocks->size(); start += values) {
        Eigen::Map<Eigen::MatrixXd> block(blocks->data() + start, size, size);
        inverse.setIdentity();
        block.triangularView<Eigen::Lower>().solveInPlace(inverse);
        block.triangularView<Eigen::Lower>().transpose().solveInPlace(inverse);
        block = s2 * inverse;
    }
}

}  // namespace

ReconstructionStatus pathUncertainty(const PathTask& task, PathResult* path, ShapeUncertainty* uncertainty)
{
    const PreparedTracks& prepared = *task.prepared;
    const int32_t K = task.K;
    const size_t frames = static_cast<size_t>(prepared.F);
    const size_t modes = static_cast<size_t>(K);
    try {
        std::vector<double> pointCounts(frames);
        FitProblem problem;
        problem.options = task.options;
        problem.data = pathData(prepared, pointCounts.data());

        // The path's parameters as a state.
        PathState state;
        if (!allocatePathState(prepared.P, prepared.F, K, &state)) return ReconstructionStatus::outOfMemory;
        std::copy(path->Q.begin(), path->Q.end(), state.Q.begin());
        std::copy(path->cameraRows.begin(), path->cameraRows.end(), state.cameraRows.begin());
        std::copy(path->basis.begin(), path->basis.end(), state.basis.begin());
        std::copy(path->translations.begin(), path->translations.end(), state.translations.begin());
        std::copy(path->coeffMeans.begin(), path->coeffMeans.end(), state.coeffMeans.begin());
        state.noiseVariance = path->noiseVariance;
        state.a = path->a;
        state.sweeping = false;
        state.modes = K;

        // The profile's work: a quasi-Newton stage's without the pairs.
        QuasiNewtonWork work;
        work.memory = 0;
        if (!allocateQuasiNewtonWork(problem.data, K, &work)) return ReconstructionStatus::outOfMemory;
        DepthProfile profile;
        if (!depthProfile(problem, state, DepthProfileWork{&work, nullptr}, &profile)) {
            return ReconstructionStatus::outOfMemory;
        }
        path->depthStd = profile.relativeStd;
        path->depthGain = profile.gain;
        if (!uncertainty) return ReconstructionStatus::ok;

        // The posterior's moments and the curvature at the fit itself.
        LikelihoodWork& at = work.current;
        LikelihoodValue value;
        if (!likelihoodGradient(problem, &state, &at, work.gradient.data(), &value)) {
            return ReconstructionStatus::outOfMemory;
        }
        factorCurvature(problem, state, &at);
        // Lanczos steps: 80 (its estimate of the spread over noise draws of
        // a three-mode body stops growing by then: 0.48, 0.59, 0.72 and 1.00
        // of it at 10, 20, 40 and 80 steps), fewer where its memory would
        // exceed twice the tracks' size (or 64 MB): what the paths' peak
        // leaves free by now on the dense core benchmark.
        const double tracks = 2.0 * prepared.P * static_cast<double>(prepared.F);
        const double budget = std::max(2 * tracks, 8388608.0);
        SlowDirections slow;
        if (!slowDirections(problem, state, &work, 80, budget, &slow)) return ReconstructionStatus::outOfMemory;
        uncertainty->slowCount = slow.count;
        uncertainty->slowBasis = std::move(slow.basis);
        uncertainty->slowCoefficients = std::move(slow.coefficients);
        uncertainty->slowWeights = std::move(slow.weights);
        invertFactors(3 * (modes + 1), state.noiseVariance, &at.pointFactors);

        // Cov(z_f) = E[z z'] - E[z] E[z]'; the moments are F*K x K, frame
        // f's in rows f*K ... f*K + K - 1.
        uncertainty->coeffCovariances.assign(modes * modes * frames, 0.0);
        const size_t rows = frames * modes;
        for (size_t f = 0; f < frames; ++f) {
            const double* mean = path->coeffMeans.data() + modes * f;
            double* covariance = uncertainty->coeffCovariances.data() + modes * modes * f;
            for (size_t k = 0; k < modes; ++k) {
                for (size_t j = 0; j < modes; ++j) {
                    covariance[j + modes * k] = at.coeffMoments[f * modes + j + rows * k] - mean[j] * mean[k];
                }
            }
        }
        uncertainty->modes = K;
        uncertainty->basisCovariances = std::move(at.pointFactors);
        uncertainty->missingPoints = std::move(at.missingPoints);
        for (int c = 0; c < 3; ++c) uncertainty->depthDirection[c] = profile.direction[c];
        uncertainty->depthStd = profile.relativeStd;
        removeSlowTurns(path->basis.data(), path->coeffMeans.data(), prepared.P, prepared.F, uncertainty);
    } catch (const std::bad_alloc&) {
        return ReconstructionStatus::outOfMemory;
    }
    return ReconstructionStatus::ok;
}
