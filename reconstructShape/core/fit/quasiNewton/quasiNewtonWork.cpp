/*
 * Sizes the buffers a quasi-Newton fit works in and supplies two small vector helpers for its
 * steps. The work holds two complete likelihood workspaces, one for the current state and one for
 * the trial, so evaluating a trial leaves the current one's arrays intact. Allocation failure is
 * returned as false rather than thrown, possibly with some arrays already resized.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

bool allocateLikelihoodWork(const PathData& data, int32_t K, LikelihoodWork* work)
{
    const size_t points = static_cast<size_t>(data.P);
    const size_t frames = static_cast<size_t>(data.F);
    const size_t modes = static_cast<size_t>(K);
    // One point's unknowns: three coordinates in the mean shape and in each mode, so K = 2 gives n
    // = 9.
    const size_t n = 3 * (modes + 1);
    try {
        work->missingPoints.assign(points, 0);
        work->anyMissing = false;
        for (size_t p = 0; p < points; ++p) {
            for (size_t f = 0; f < frames; ++f) {
                if (!data.observed[p + points * f]) ++work->missingPoints[p];
            }
            if (work->missingPoints[p] > 0) work->anyMissing = true;
        }
        work->coeffMoments.assign(frames * modes * modes, 0.0);
        work->residuals.assign(frames, 0.0);
        work->lagMoments.assign(modes * modes, 0.0);
        work->shapeMoments.assign(9 * frames, 0.0);
        work->crossMoments.assign(6 * frames, 0.0);
        // Decided once, here: the precision may later drop to zero with these arrays in place, but
        // raising it from zero needs a new allocation.
        const bool depthPrior = data.depthPrecision > 0;
        work->depthMoments.assign(depthPrior ? 9 * frames : 0, 0.0);
        work->depthBlock.assign(depthPrior ? n * n : 0, 0.0);
        work->moments.assign((modes + 1) * (modes + 1), 0.0);
        work->combined.assign(n, 0.0);
        work->pointBlock.assign(n * std::min(points, likelihoodPointBlock), 0.0);
        work->fullMatrix.assign(n * n, 0.0);
        work->frameBlock.assign(n * n, 0.0);
        // With no gaps one n by n block is enough; a single missing entry raises that to points +
        // 1 blocks.
        work->pointFactors.assign(n * n * (work->anyMissing ? points + 1 : 1), 0.0);
        work->rotationFactors.assign(9 * frames, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool allocateQuasiNewtonWork(const PathData& data, int32_t K, QuasiNewtonWork* work, IdleArrays idle)
{
    const size_t count = likelihoodParameterCount(data.P, data.F, K);
    // The caller must have set work->memory before this call.
    const size_t memory = static_cast<size_t>(work->memory);
    if (!allocateLikelihoodWork(data, K, &work->current) || !allocateLikelihoodWork(data, K, &work->trial) ||
        !allocatePathState(data.P, data.F, K, &work->trialState)) {
        return false;
    }
    try {
        work->gradient.assign(count, 0.0);
        work->trialGradient.assign(count, 0.0);
        work->direction.assign(count, 0.0);
        work->step.assign(count, 0.0);
        const size_t pairValues = memory * count;
        // Each idle array must hold all the pairs: memory 8 and count 1000 need 8000 values in
        // each. Borrowed arrays are not cleared, must outlive the pairs, and lose them if their
        // owner writes there.
        if (pairValues <= idle.size && idle.first && idle.second) {
            work->ownPairs.clear();
            work->ownPairs.shrink_to_fit();
            work->pairsS = idle.first;
            work->pairsY = idle.second;
        } else {
            work->ownPairs.assign(2 * pairValues, 0.0);
            work->pairsS = work->ownPairs.data();
            // The second half of the one allocation; resizing ownPairs would leave both pointers
            // dangling.
            work->pairsY = work->ownPairs.data() + pairValues;
        }
        work->rho.assign(memory, 0.0);
        work->alpha.assign(memory, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

double parameterDot(const double* x, const double* y, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += x[i] * y[i];
    return sum;
}

double cappedStepLength(const double* d, const ParameterLayout& layout, int32_t F)
{
    const double turnLimit = 0.5;
    double turn = 0;
    for (size_t f = 0; f < static_cast<size_t>(F); ++f) {
        const double* omega = d + layout.rotations + 3 * f;
        turn = std::max(turn, std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]));
    }
    // One factor for all frames, set by the largest turn: a longest rotation vector of 2 radians
    // gives 0.25, bringing it to 0.5.
    return turn > turnLimit ? turnLimit / turn : 1.0;
}
