/*
 * Computes scaled tracks minus the fit's projection and translation, using residual itself as the
 * projection buffer.
 */
#include "reconstructShape/core/report/report.h"
#include "reconstructShape/core/rotations/rotations.h"

#include <cstddef>

void fitResidual(const double* W, double factor, const uint8_t* observed, const double* cameraRows,
                 const double* shapes, const double* translations, int32_t P, int32_t F, double* residual)
{
    projectShapes(cameraRows, shapes, P, F, residual);
    const size_t entries = static_cast<size_t>(P) * static_cast<size_t>(F);
    const size_t points = static_cast<size_t>(P);
    for (size_t e = 0; e < entries; ++e) {
        const size_t f = e / points;
        for (size_t r = 0; r < 2; ++r) {
            double& value = residual[2 * e + r];
            // Entry e is point e % P of frame e / P: with P = 4, entry 9 is point 1 of frame 2.
            // Unobserved entries become 0 without reading W.
            value = observed[e] ? W[2 * e + r] * factor - (value + translations[r + 2 * f]) : 0;
        }
    }
}
