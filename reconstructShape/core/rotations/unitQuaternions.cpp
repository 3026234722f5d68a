/*
 * Normalises each quaternion in two divisions, keeping its sign. Each column is handled by itself,
 * and its largest entry is found before any write, so working in place is possible.
 */
#include "reconstructShape/core/rotations/rotations.h"

#include <cmath>
#include <cstddef>

void unitQuaternions(const double* Q, int32_t F, double* unit)
{
    const size_t frames = static_cast<size_t>(F);
    for (size_t f = 0; f < frames; ++f) {
        const double* q = Q + 4 * f;
        double* u = unit + 4 * f;
        double largest = 0;
        for (int k = 0; k < 4; ++k) largest = std::fmax(largest, std::fabs(q[k]));
        for (int k = 0; k < 4; ++k) u[k] = q[k] / largest;
        // The largest entry is now 1 in magnitude, so the sum lies between 1 and 4. (3e200, 4e200,
        // 0, 0) becomes (0.75, 1, 0, 0), of length 1.25, and ends as (0.6, 0.8, 0, 0).
        const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2] + u[3] * u[3]);
        for (int k = 0; k < 4; ++k) u[k] /= length;
    }
}
