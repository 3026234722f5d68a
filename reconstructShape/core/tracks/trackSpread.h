// The size of the centred tracks, the core's unit of length.
#pragma once
#include <cstdint>

// centred is 2 x P x F, observed its P x F mask. The root of the sum of
// squares of the observed centred coordinates per observed point, times P:
// about the size of one frame's point set. Computed as magnitude * sqrt(sum
// of (x / magnitude)^2 / observed count * P), magnitude the largest observed
// |x|, so that no square overflows or underflows; 0 when every observed
// coordinate is 0. The sum runs in storage order.
double trackSpread(const double* centred, const uint8_t* observed, int32_t P, int32_t F);
