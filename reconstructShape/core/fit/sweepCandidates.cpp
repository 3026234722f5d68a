/*
 * Gathers the frames' moments and starting quaternions into slots that follow the given order,
 * lets sweepFrames run over the slots, then scatters the quaternions back to frame order. Slot j
 * belongs to frame order[j]: the moments and slotQuats are indexed by slot, while Q, the task's
 * arrays and candidates are indexed by frame.
 */
#include "reconstructShape/core/fit/step.h"

#include <cstddef>

#include "rotation/frameMoments.h"

void sweepCandidates(const RotationTask& task, const double* Q, RotationWork* work)
{
    const double* W = task.W;
    const double* shapes = task.shapes;
    const int32_t* order = task.order;
    const int32_t P = task.P;
    const int32_t F = task.F;
    const size_t points = static_cast<size_t>(P);
    for (int32_t j = 0; j < F; ++j) {
        const size_t f = static_cast<size_t>(order[j]);
        // The inverse of order: for order 0, 2, 1, frame 2 gets slot 1. A repeated frame in order
        // would leave another one's candidate unwritten.
        work->slotOf[f] = j;
        frameMoments(W + 2 * points * f, shapes + 3 * points * f, P, 1, &work->imageEnergy[j],
                     &work->shapeScatter[9 * static_cast<size_t>(j)], &work->crossScatter[6 * static_cast<size_t>(j)]);
        if (task.shapeCovariance) {
            for (size_t i = 0; i < 9; ++i) work->shapeScatter[9 * static_cast<size_t>(j) + i] += task.shapeCovariance[9 * f + i];
        }
        for (int c = 0; c < 4; ++c) work->slotQuats[4 * static_cast<size_t>(j) + c] = Q[4 * f + c];
    }
    // Without the sweep slotQuats still hold Q, which the loop below then returns unchanged.
    if (task.sweep) {
        sweepFrames(work->imageEnergy.data(), work->shapeScatter.data(), work->crossScatter.data(), F,
                    work->slotQuats.data(), work->slotCosts.data(), work->scratch);
    }
    for (int32_t j = 0; j < F; ++j) {
        const size_t f = static_cast<size_t>(order[j]);
        for (int c = 0; c < 4; ++c) work->candidates[4 * f + c] = work->slotQuats[4 * static_cast<size_t>(j) + c];
    }
}
