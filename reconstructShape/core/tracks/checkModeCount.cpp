/*
 * Validates the requested mode count while it is still a double, so that fractions, NaN and huge
 * values are refused before the conversion to int32.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <algorithm>
#include <cmath>

#include "reconstructShape/core/report/report.h"

bool checkModeCount(double K, int32_t P, int32_t F, int32_t* modes, ReconstructionError* error)
{
    if (!std::isfinite(K) || K < 0 || K != std::round(K)) {
        error->identifier = "reconstructShape:invalidInput";
        error->message = "K must be a non-negative integer.";
        return false;
    }
    // 2F can pass INT32_MAX; the bound itself fits an int32 (P - 1 does).
    const int64_t bound = std::min(2 * static_cast<int64_t>(F), static_cast<int64_t>(P) - 1);
    // Used only in the message: P = 12 and F = 10 give bound = min(20, 11) = 11 and limit = 3.
    const int64_t limit = bound / 3;
    // Compared in double, so a huge K cannot overflow. With bound = 11, K = 3 passes (9) and K = 4
    // is refused (12).
    if (3 * K > static_cast<double>(bound)) {
        error->identifier = "reconstructShape:tooManyModes";
        error->message = "K = " + octaveInteger(K) +
                         messageText(" modes cannot be determined from %d points in %d frames: 3K may be at most "
                                     "min(2F, P - 1) = %d, so K at most %d.",
                                     P, F, static_cast<int>(bound), static_cast<int>(limit));
        return false;
    }
    *modes = static_cast<int32_t>(K);
    return true;
}
