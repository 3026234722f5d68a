/*
 * Pools the squared deviations of all frames and divides once by the number of seen coordinates,
 * so frames weigh in by how many points they show.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cstddef>

double inImageVariance(const double* W, const uint8_t* observed, int32_t P, int32_t F)
{
    const size_t points = static_cast<size_t>(P);
    double squares = 0, coordinates = 0;
    for (size_t f = 0; f < static_cast<size_t>(F); ++f) {
        double sum[2] = {0, 0}, seen = 0;
        for (size_t p = 0; p < points; ++p) {
            if (!observed[p + points * f]) continue;
            sum[0] += W[2 * (p + points * f)];
            sum[1] += W[2 * (p + points * f) + 1];
            ++seen;
        }
        if (seen == 0) continue;
        const double mean[2] = {sum[0] / seen, sum[1] / seen};
        for (size_t p = 0; p < points; ++p) {
            if (!observed[p + points * f]) continue;
            for (size_t c = 0; c < 2; ++c) {
                const double d = W[2 * (p + points * f) + c] - mean[c];
                squares += d * d;
            }
        }
        // Two coordinates per seen point. Points (1, 0) and (3, 0) in one frame have mean (2, 0),
        // squares 2 and coordinates 4, giving 0.5.
        coordinates += 2 * seen;
    }
    return coordinates > 0 ? squares / coordinates : 0;
}
