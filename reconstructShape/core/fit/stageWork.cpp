/*
 * Sizes a stage's buffers for the largest mode count K up front, reporting a failed allocation as
 * false.
 */
#include "reconstructShape/core/fit/fitState.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "reconstructShape/core/fit/stage.h"

bool allocateStageWork(int32_t P, int32_t F, int32_t K, int32_t maxIterations, StageWork* work)
{
    if (!allocatePathState(P, F, K, &work->candidate1) || !allocatePathState(P, F, K, &work->extrapolated)) {
        return false;
    }
    // For P = 10, F = 5, K = 2: 90 basis values, 30 for the cameras and 2 scalars, 122 in all.
    const size_t parameters =
        3 * static_cast<size_t>(P) * (static_cast<size_t>(K) + 1) + 6 * static_cast<size_t>(F) + 2;
    try {
        for (std::vector<double>* theta : {&work->theta0, &work->theta1, &work->theta2}) {
            theta->assign(parameters, 0.0);
        }
        // The cap bounds only the reservation: 100 iterations reserve 101 values, 10000 reserve
        // 4097.
        work->values.clear();
        work->values.reserve(static_cast<size_t>(std::min(std::max(maxIterations, 0), 4096)) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return allocateShapeCheckpoint(P, F, K, &work->checkpoint) && allocateDepthWork(K, &work->depth);
}
