// One frame's descent from its own rotation, on moments already computed.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/rotationWork.h"

// quat (4 values) <- the descent of frame f from start (4 values) on the
// moments work holds for it (see sweepCandidates.h): the same bits as a
// one-frame rotationSweep call on that frame, which is that single descent.
void descendOwnFrame(const RotationWork& work, int32_t f, const double* start, double* quat);
