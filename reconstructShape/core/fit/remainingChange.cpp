#include "reconstructShape/core/fit/stage.h"

#include <limits>

double remainingChange(double D1, double D2, double roundingLevel)
{
    if (D2 == 0) return 0;
    // Both changes within the values' rounding: the sequence has reached its
    // fixed point as closely as it is computed and now moves at random or
    // cycles, so that D2 / D1 says nothing of a contraction.
    if (D1 <= roundingLevel && D2 <= roundingLevel) return 0;
    const double r = D2 / D1;
    if (!(r < 1)) return std::numeric_limits<double>::infinity();
    return D2 * r / (1 - r);
}
