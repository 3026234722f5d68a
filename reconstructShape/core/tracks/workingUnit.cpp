/*
 * Rounds the base-2 logarithm of the largest magnitude to a whole exponent: 6 has log2 of about
 * 2.58, so the unit is 8.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cmath>

double workingUnit(const double* W, size_t count)
{
    double largest = 0;
    for (size_t i = 0; i < count; ++i) {
        const double magnitude = std::fabs(W[i]);
        if (magnitude > largest) largest = magnitude;  // NaN compares false: skipped
    }
    if (!(largest > 0)) return 1;
    return std::ldexp(1.0, static_cast<int>(std::round(std::log2(largest))));
}
