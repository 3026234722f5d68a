/*
 * Multiplies each frame's shape by that frame's two camera rows, one image coordinate at a time.
 * No translation is added, so the image is relative to the projected origin.
 */
#include "reconstructShape/core/rotations/rotations.h"

#include <cstddef>

void projectShapes(const double* cameraRows, const double* shapes, int32_t P, int32_t F, double* image)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t rows = 2 * frames;
    for (size_t f = 0; f < frames; ++f) {
        const double* shape = shapes + 3 * points * f;
        double* seen = image + 2 * points * f;
        for (size_t r = 0; r < 2; ++r) {
            // The frame's two rows lie F apart here, not next to each other as in orthonormalRows.
            const double* row = cameraRows + r * frames + f;
            const double r0 = row[0];
            const double r1 = row[rows];
            const double r2 = row[2 * rows];
            for (size_t p = 0; p < points; ++p) {
                const double* s = shape + 3 * p;
                // The second pass reads the shape again after the first has written, so image must
                // not overlap shapes.
                seen[2 * p + r] = s[0] * r0 + s[1] * r1 + s[2] * r2;
            }
        }
    }
}
