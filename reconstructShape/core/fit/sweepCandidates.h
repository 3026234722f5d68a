// The rotation sweep's candidate rotations, on the core's own memory.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/rotationWork.h"

// task's W, shapes and frame order, and Q (4 x F). work's moments and
// slotOf <- every frame's moments in the order's slots; with task.sweep,
// candidates (4 x F, in frame order) <- the rotation sweep (first descents,
// then five forward and backward sweeps) run over the frames in the given
// order from Q: the same bits as rotationSweep(W(:, :, order), shapes(:, :, order),
// Q(:, order)). Without it, candidates <- Q.
void sweepCandidates(const RotationTask& task, const double* Q, RotationWork* work);
