// The rotation sweep's candidate rotations, on the core's own memory.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/rotationWork.h"

// W (2 x P x F, complete, centred), shapes (3 x P x F), Q (4 x F) and the
// sweep's frame order (F entries, 0-based). work's moments and slotOf <-
// every frame's moments in the order's slots; with sweep, candidates
// (4 x F, in frame order) <- the rotation sweep (first descents, then five
// forward and backward sweeps) run over the frames in the given order from
// Q: the same bits as rotationSweep(W(:, :, order), shapes(:, :, order),
// Q(:, order)). Without it, candidates <- Q.
void sweepCandidates(const double* W, const double* shapes, const double* Q, const int32_t* order, int32_t P,
                     int32_t F, bool sweep, RotationWork* work);
