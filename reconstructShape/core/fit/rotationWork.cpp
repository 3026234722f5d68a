/*
 * Sizes the rotation step's arrays once, so that later steps can reuse them.
 */
#include "reconstructShape/core/fit/fitState.h"

#include <cstddef>
#include <new>

bool allocateRotationWork(int32_t P, int32_t F, RotationWork* work)
{
    const size_t frames = static_cast<size_t>(F);
    try {
        work->imageEnergy.assign(frames, 0.0);
        work->shapeScatter.assign(9 * frames, 0.0);
        work->crossScatter.assign(6 * frames, 0.0);
        work->slotQuats.assign(4 * frames, 0.0);
        work->slotCosts.assign(frames, 0.0);
        work->slotOf.assign(frames, 0);
        work->descentValues.assign(83, 0.0);
        work->currentCosts.assign(frames, 0.0);
        work->candidates.assign(4 * frames, 0.0);
        work->candidateRows.assign(6 * frames, 0.0);
        work->candidatePredicted.assign(2 * static_cast<size_t>(P), 0.0);
        work->candidateCosts.assign(frames, 0.0);
        work->worse.assign(frames, 0);
    } catch (const std::bad_alloc&) {
        // Arrays assigned before the failure keep their new sizes while scratch is not updated, so
        // work must not be used after false.
        return false;
    }
    double* values = work->descentValues.data();
    // Splits the 83 values into consecutive runs of 6, 24, 9, 36, 4 and 4. These are raw pointers,
    // so resizing descentValues later would leave them dangling.
    work->scratch = DescentScratch{values, values + 6, values + 30, values + 39, values + 75, values + 79};
    return true;
}
