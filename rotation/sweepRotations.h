// One call of the rotation sweep: frame moments, a first descent of every
// frame from its own start, then five forward/backward sweeps.
#pragma once

#include <cstdint>

// quats <- refined Q0, costs <- lowest cost recorded per frame, by 11F - 10 descents (F >= 1); false if a temporary could not be created.
//
// W holds 2*P*F values (frame f from 2Pf), S 3*P*F (frame f from 3Pf), Q0
// and quats 4*F, costs F. Requires 0 <= P <= INT32_MAX / 2 and F >= 0. On
// failure every temporary has been destroyed and quats and costs hold
// partial results.
bool sweepRotations(const double* W, const double* S, const double* Q0, int32_t P, int32_t F, double* quats,
                    double* costs);

// Bytes of the temporaries one call with F frames creates (16 values per frame, 83 of scratch).
uint64_t sweepTemporaryBytes(int32_t F);
