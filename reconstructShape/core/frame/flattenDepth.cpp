/*
 * Replaces each point by its part in the image plane of its frame's camera, rebuilt from its two
 * image coordinates. Rows that are not orthonormal would also distort the part the camera sees.
 */
#include "reconstructShape/core/frame/frame.h"

#include <cstddef>

void flattenDepth(const double* cameraRows, int32_t P, int32_t F, double* shapes)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    for (size_t f = 0; f < frames; ++f) {
        double first[3], second[3];
        for (size_t c = 0; c < 3; ++c) {
            first[c] = cameraRows[f + 2 * frames * c];
            second[c] = cameraRows[frames + f + 2 * frames * c];
        }
        double* shape = shapes + 3 * points * f;
        for (size_t p = 0; p < points; ++p) {
            double* x = shape + 3 * p;
            // Both coordinates are taken before x is overwritten. Rows (1, 0, 0) and (0, 1, 0)
            // turn (2, 3, 5) into (2, 3, 0).
            const double u = first[0] * x[0] + first[1] * x[1] + first[2] * x[2];
            const double v = second[0] * x[0] + second[1] * x[1] + second[2] * x[2];
            for (size_t c = 0; c < 3; ++c) x[c] = u * first[c] + v * second[c];
        }
    }
}
