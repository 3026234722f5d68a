/*
 * Accepts starting rotations by size and content, with one shared message for every kind of
 * failure.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cmath>
#include <cstddef>

#include "reconstructShape/core/report/report.h"

bool checkQuaternions(const double* Q, int32_t rows, int32_t columns, int32_t F, ReconstructionError* error)
{
    bool good = rows == 4 && (columns == F || columns == -1);
    const size_t frames = static_cast<size_t>(F);
    // Having good in the condition keeps Q unread when the size is wrong, and ends the scan after
    // the first bad frame.
    for (size_t f = 0; good && f < frames; ++f) {
        bool nonZero = false;
        for (size_t i = 0; i < 4; ++i) {
            const double value = Q[i + 4 * f];
            good = good && std::isfinite(value);
            // One non-zero entry is enough: (0, 0, 0, 2) passes, as unit length is not required.
            nonZero = nonZero || value != 0;
        }
        good = good && nonZero;
    }
    if (!good) {
        error->identifier = "reconstructShape:invalidInput";
        error->message = messageText(
            "Quaternions must be a 4 x F = 4 x %d array of finite, non-zero quaternions.", F);
    }
    return good;
}
