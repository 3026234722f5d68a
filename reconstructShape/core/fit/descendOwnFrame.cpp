/*
 * Runs descendFrame for a single frame on its stored moments, which are found through slotOf
 * rather than by the frame's own number.
 */
#include "reconstructShape/core/fit/step.h"

#include <cstddef>

#include "rotation/descendFrame.h"

void descendOwnFrame(const RotationWork& work, int32_t f, const double* start, double* quat)
{
    const size_t j = static_cast<size_t>(work.slotOf[static_cast<size_t>(f)]);
    // The descent is handed quat, so the starting rotation has to be copied in first.
    for (int c = 0; c < 4; ++c) quat[c] = start[c];
    double cost = -1.0;
    const DescentScratch& s = work.scratch;
    descendFrame(work.imageEnergy[j], &work.shapeScatter[9 * j], &work.crossScatter[6 * j], &cost, quat, 0, 0,
                 s.projRows, s.projRowsJac, s.projGram, s.projGramJac, s.trialQuat, s.gradient);
}
