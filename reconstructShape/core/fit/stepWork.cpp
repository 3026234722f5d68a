/*
 * Sizes and zeroes a step's working arrays up front, then leaves the rotation part to
 * allocateRotationWork, whose result becomes the return value. After a false return some arrays
 * may already have their new size.
 */
#include "reconstructShape/core/fit/fitState.h"

#include <cstddef>
#include <new>

bool allocateStepWork(int32_t P, int32_t F, int32_t K, StepWork* work)
{
    // Widened before multiplying, so that products such as 2 * P * F are formed in size_t and
    // cannot overflow int32_t.
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t modes = static_cast<size_t>(K);
    try {
        work->coeffMoments.assign(frames * modes * modes, 0.0);
        work->residuals.assign(frames, 0.0);
        work->filled.assign(2 * points * frames, 0.0);
        work->lagMoments.assign(modes * modes, 0.0);
        work->basisVector.assign(3 * points * (modes + 1), 0.0);
        work->frameShapes.assign(3 * points * frames, 0.0);
        work->shapeCovariance.assign(9 * frames, 0.0);
        work->modeScatter.assign(9 * static_cast<size_t>(K) * static_cast<size_t>(K), 0.0);
        work->predicted.assign(2 * points * frames, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return allocateRotationWork(P, F, &work->rotations);
}
