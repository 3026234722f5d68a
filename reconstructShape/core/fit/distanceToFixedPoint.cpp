/*
 * Compares a sequence's last two window changes and leaves the extrapolation to remainingChange.
 */
#include "reconstructShape/core/fit/stage.h"

#include <cmath>
#include <limits>


double distanceToFixedPoint(const double* values, size_t n, size_t window, double roundingLevel)
{
    // With window = 5 the first estimate comes at n = 11, from values 10, 5 and 0.
    if (n <= 2 * window) return std::numeric_limits<double>::infinity();
    const double D1 = std::fabs(values[n - 1 - window] - values[n - 1 - 2 * window]);
    const double D2 = std::fabs(values[n - 1] - values[n - 1 - window]);
    return remainingChange(D1, D2, roundingLevel);
}
