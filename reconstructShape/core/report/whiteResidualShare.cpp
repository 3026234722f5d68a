/*
 * Measures how much of a residual jumps from frame to frame rather than drifting, in one pass that
 * gathers two mean squares. Every observed value enters the plain mean, but only those also
 * observed in both neighbouring frames enter the difference mean, so each sum keeps its own count.
 */
#include "reconstructShape/core/report/report.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

double whiteResidualShare(const double* residual, const uint8_t* observed, int32_t P, int32_t F)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    if (frames < 3) return 1;
    double squares = 0, differences = 0;
    size_t entries = 0, triples = 0;
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            const size_t e = p + points * f;
            if (!observed[e]) continue;
            // The frame tests come first because e - points would wrap in the first frame and e +
            // points would run past the last.
            const bool inner = f > 0 && f + 1 < frames && observed[e - points] && observed[e + points];
            for (size_t r = 0; r < 2; ++r) {
                const double here = residual[2 * e + r];
                squares += here * here;
                ++entries;
                if (!inner) continue;
                const double second = residual[2 * (e - points) + r] - 2 * here + residual[2 * (e + points) + r];
                // White noise of variance v gives the second difference a variance of (1 + 4 +
                // 1)v, hence the 6. A steady drift of 1, 2, 3 gives 0.
                differences += second * second / 6;
                ++triples;
            }
        }
    }
    // Written as a negation so that a NaN sum also returns 1.
    if (triples == 0 || !(squares > 0)) return 1;
    const double share = std::sqrt((differences / static_cast<double>(triples)) /
                                   (squares / static_cast<double>(entries)));
    // Residuals alternating between 1 and -1 give sqrt(16 / 6) = 1.63, which is cut to 1.
    return std::isfinite(share) ? std::min(share, 1.0) : 1;
}
