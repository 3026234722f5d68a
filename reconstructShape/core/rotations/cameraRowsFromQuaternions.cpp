/*
 * Expands each quaternion into the first two rows of its rotation matrix; the third is not stored,
 * as it follows from these. Every term is a product of two components, so q and -q give the same
 * rows.
 */
#include "reconstructShape/core/rotations/rotations.h"

#include <cmath>
#include <cstddef>

void cameraRowsFromQuaternions(const double* Q, int32_t F, double* cameraRows)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t rows = 2 * frames;
    for (size_t f = 0; f < frames; ++f) {
        const double* q = Q + 4 * f;
        // A zero quaternion would divide 0 by 0 here and fill the frame's rows with NaN.
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const double w = q[0] / n;
        const double x = q[1] / n;
        const double y = q[2] / n;
        const double z = q[3] / n;
        double* first = cameraRows + f;
        double* second = cameraRows + frames + f;
        // Consecutive columns lie 2F values apart. The quaternion (1, 0, 0, 0) gives the rows 1 0
        // 0 and 0 1 0.
        first[0] = w * w + x * x - y * y - z * z;
        first[rows] = 2 * (x * y - w * z);
        first[2 * rows] = 2 * (x * z + w * y);
        second[0] = 2 * (x * y + w * z);
        second[rows] = w * w - x * x + y * y - z * z;
        second[2 * rows] = 2 * (y * z - w * x);
    }
}
