/*
 * Finds the largest observed magnitude first, then sums squares of ratios to it. For P = 4 and one
 * seen point (3, 4), the ratios sum to 1.5625 and the result is 4 * sqrt(6.25) = 10.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cmath>
#include <cstddef>

double trackSpread(const double* centred, const uint8_t* observed, int32_t P, int32_t F)
{
    const size_t entries = static_cast<size_t>(P) * static_cast<size_t>(F);
    double magnitude = 0;
    bool sawNaN = false;
    size_t seen = 0;
    for (size_t e = 0; e < entries; ++e) {
        if (!observed[e]) continue;
        ++seen;
        for (size_t c = 0; c < 2; ++c) {
            const double value = std::fabs(centred[2 * e + c]);
            if (value > magnitude) magnitude = value;
            sawNaN = sawNaN || std::isnan(value);
        }
    }
    // Also covers no observations, before the division by seen. A NaN beside nonzero values
    // reaches the result through the sum instead.
    if (!(magnitude > 0)) return sawNaN ? NAN : 0;
    double sum = 0;
    for (size_t e = 0; e < entries; ++e) {
        if (!observed[e]) continue;
        for (size_t c = 0; c < 2; ++c) {
            const double ratio = centred[2 * e + c] / magnitude;
            sum += ratio * ratio;
        }
    }
    return magnitude * std::sqrt(sum / static_cast<double>(seen) * static_cast<double>(P));
}
