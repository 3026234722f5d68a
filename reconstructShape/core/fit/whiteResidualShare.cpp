/*
 * Estimates which part of the residuals is independent from frame to frame: the RMS expected from
 * second differences in time over the plain RMS, capped at 1. Residuals that vary smoothly over
 * the frames nearly cancel in the differences and give a share near 0, white ones about 1. The
 * result is also 1 when no ratio can be formed, as with fewer than three frames.
 */
#include "reconstructShape/core/fit/fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Coordinate r of entry e's residual in frame f, in working units.
double residualOf(const double* W, double factor, const double* cameraRows, const double* shapes,
                  const double* translations, size_t frames, size_t e, size_t f, size_t r)
{
    const double* s = shapes + 3 * e;
    // cameraRows is 2F x 3 by columns, so the row's next elements lie 2F apart.
    const double* row = cameraRows + r * frames + f;
    return W[2 * e + r] * factor -
           (s[0] * row[0] + s[1] * row[2 * frames] + s[2] * row[4 * frames] + translations[r + 2 * f]);
}

}  // namespace

double whiteResidualShare(const double* W, double factor, const uint8_t* observed, const double* cameraRows,
                          const double* shapes, const double* translations, int32_t P, int32_t F)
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
            // The tests on f come first, so that observed is not read before its first frame or
            // past its last.
            const bool inner = f > 0 && f + 1 < frames && observed[e - points] && observed[e + points];
            for (size_t r = 0; r < 2; ++r) {
                const double here = residualOf(W, factor, cameraRows, shapes, translations, frames, e, f, r);
                squares += here * here;
                ++entries;
                if (!inner) continue;
                const double before =
                    residualOf(W, factor, cameraRows, shapes, translations, frames, e - points, f - 1, r);
                const double after =
                    residualOf(W, factor, cameraRows, shapes, translations, frames, e + points, f + 1, r);
                const double second = before - 2 * here + after;
                // Independent residuals of variance v give the second difference a variance of (1
                // + 4 + 1) v, hence the 6. Residuals 1, 1, 1 add 0; 1, -1, 1 add 16 / 6.
                differences += second * second / 6;
                ++triples;
            }
        }
    }
    // Written as a negation so that a NaN sum also returns 1.
    if (triples == 0 || !(squares > 0)) return 1;
    const double share = std::sqrt((differences / static_cast<double>(triples)) /
                                   (squares / static_cast<double>(entries)));
    return std::isfinite(share) ? std::min(share, 1.0) : 1;
}
