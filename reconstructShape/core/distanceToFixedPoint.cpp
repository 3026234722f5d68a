#include "reconstructShape/core/distanceToFixedPoint.h"

#include <cmath>
#include <limits>

double distanceToFixedPoint(const double* values, size_t n, size_t window, double roundingLevel)
{
    if (n <= 2 * window) return std::numeric_limits<double>::infinity();
    const double D1 = std::fabs(values[n - 1 - window] - values[n - 1 - 2 * window]);
    const double D2 = std::fabs(values[n - 1] - values[n - 1 - window]);
    if (D2 == 0) return 0;
    // Both changes within the values' rounding: the sequence has reached its
    // fixed point as closely as it is computed and now moves at random or
    // cycles, so that D2 / D1 says nothing of a contraction.
    if (D1 <= roundingLevel && D2 <= roundingLevel) return 0;
    const double r = D2 / D1;
    if (!(r < 1)) return std::numeric_limits<double>::infinity();
    return D2 * r / (1 - r);
}
