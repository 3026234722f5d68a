/*
 * Refuses tracks that are null, contain an infinity, or have too few frames or points, in that
 * order, so an infinity is reported ahead of a size that is too small.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cmath>
#include <cstdint>

#include "reconstructShape/core/report/report.h"

bool checkTracks(const double* W, int32_t P, int32_t F, ReconstructionError* error)
{
    // With P or F at 0 or below, W is never read and may be null; the size checks further down
    // refuse the call.
    const bool sized = P > 0 && F > 0;
    if (sized && W == nullptr) {
        error->identifier = "reconstructShape:invalidInput";
        error->message = "W must be a real, full, numeric array.";
        return false;
    }
    if (sized) {
        // Needs 64 bits: P = F = 50000 gives 5,000,000,000 values.
        const uint64_t count = 2 * static_cast<uint64_t>(P) * static_cast<uint64_t>(F);
        for (uint64_t i = 0; i < count; ++i) {
            // Tests isinf rather than isfinite because NaN marks a missing point and must pass.
            if (std::isinf(W[i])) {
                error->identifier = "reconstructShape:invalidInput";
                error->message = "W must hold finite values, or NaN for a missing point; it holds Inf.";
                return false;
            }
        }
    }
    if (F < 2) {
        error->identifier = "reconstructShape:invalidShape";
        error->message = messageText("W must hold at least 2 frames; it holds %d.", F);
        return false;
    }
    if (P < 4) {
        error->identifier = "reconstructShape:invalidShape";
        error->message = messageText("W must hold at least 4 points; it holds %d.", P);
        return false;
    }
    return true;
}
