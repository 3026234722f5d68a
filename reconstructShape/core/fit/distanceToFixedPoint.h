// How far a linearly converging sequence still is from its limit.
#pragma once

#include <cstddef>

// values[0..n-1] the sequence so far. With D1 and D2 the net changes over
// the last two windows of `window` steps (|v[n-1-w] - v[n-1-2w]| and
// |v[n-1] - v[n-1-w]|), the contraction per window is r = D2 / D1 and the
// remaining change D2 r / (1 - r). Inf while n <= 2 window or the changes
// do not shrink (r not below 1, NaN included); 0 when D2 = 0 or when both
// D1 and D2 are at most roundingLevel (the values' own rounding: the limit
// is reached as closely as the values are computed). Net changes over a
// window are robust to iterations that zig-zag.
double distanceToFixedPoint(const double* values, size_t n, size_t window, double roundingLevel);
