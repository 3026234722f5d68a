/*
 * Orthonormalises each frame's row pair by a closed-form 2 x 2 inverse square root, treating both
 * rows alike instead of fixing one and adjusting the other.
 */
#include "reconstructShape/core/rotations/rotations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void orthonormalRows(const double* A, int32_t F, double* rows)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t column = 2 * frames;
    for (size_t f = 0; f < frames; ++f) {
        // Both rows are copied before anything is written, which is what lets rows be A itself.
        double first[3], second[3];
        for (size_t i = 0; i < 3; ++i) {
            first[i] = A[2 * f + i * column];
            second[i] = A[2 * f + 1 + i * column];
        }
        const double a = first[0] * first[0] + first[1] * first[1] + first[2] * first[2];
        const double b = first[0] * second[0] + first[1] * second[1] + first[2] * second[2];
        const double c = second[0] * second[0] + second[1] * second[1] + second[2] * second[2];
        // Rounding can take ac - b^2 slightly below 0 for nearly parallel rows; the clamp keeps
        // the root real.
        const double d = std::sqrt(std::max(a * c - b * b, 0.0));
        const double s = std::sqrt(a + c + 2 * d);
        // The divisor is the determinant of X + d I. Rows (2, 0, 0) and (0, 3, 0) give a = 4, c =
        // 9, d = 6, s = 5 and scale 1/30, hence unit rows.
        const double scale = s / ((a + d) * (c + d) - b * b);
        for (size_t i = 0; i < 3; ++i) {
            rows[2 * f + i * column] = scale * (c + d) * first[i] - scale * b * second[i];
            rows[2 * f + 1 + i * column] = scale * (a + d) * second[i] - scale * b * first[i];
        }
    }
}
