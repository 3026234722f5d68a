/*
 * Measures how far two reconstructions differ as their own cameras see them. Each frame's shape is
 * built from basis and coefficients and turned by that frame's rotation before the two are
 * subtracted, so a turn of the object frame that the cameras undo counts as no change. The result
 * is the root of the summed squares, with B's own norm beside it as a scale.
 */
#include "reconstructShape/core/cameraShapeChange.h"

#include <cmath>
#include <cstddef>

namespace {

// Frame f's 3 x 3 camera rotation, row-major: its two image rows and their
// cross product.
void frameRotation(const double* rows, int32_t F, int32_t f, double* R)
{
    // Rows is 2F x 3 column-major, with the F first image rows above the F second ones: for F =
    // 10, f = 2, j = 1 the entries are 22 and 32.
    const size_t frames = static_cast<size_t>(F);
    for (size_t j = 0; j < 3; ++j) {
        R[j] = rows[static_cast<size_t>(f) + 2 * frames * j];
        R[3 + j] = rows[frames + static_cast<size_t>(f) + 2 * frames * j];
    }
    R[6] = R[1] * R[5] - R[2] * R[4];
    R[7] = R[2] * R[3] - R[0] * R[5];
    R[8] = R[0] * R[4] - R[1] * R[3];
}

// Point p of frame f's shape (basis 3 x P x (modes + 1), z frame f's
// coefficients) seen through R.
void cameraPoint(const double* R, const double* basis, const double* z, size_t p, size_t values, int32_t modes,
                 double* c)
{
    double s[3];
    for (size_t i = 0; i < 3; ++i) {
        // Basis shape 0 enters with weight 1; mode k is shape k + 1. With modes = 0 it is the
        // whole shape.
        double sum = basis[3 * p + i];
        for (int32_t k = 0; k < modes; ++k) sum += z[k] * basis[3 * p + i + values * (static_cast<size_t>(k) + 1)];
        s[i] = sum;
    }
    for (size_t i = 0; i < 3; ++i) c[i] = R[3 * i] * s[0] + R[3 * i + 1] * s[1] + R[3 * i + 2] * s[2];
}

}  // namespace

void cameraShapeChange(const double* rowsA, const double* basisA, const double* coeffA, const double* rowsB,
                       const double* basisB, const double* coeffB, int32_t P, int32_t F, int32_t modes,
                       int32_t rows, double* change, double* size)
{
    const size_t values = 3 * static_cast<size_t>(P);
    double changeSum = 0, sizeSum = 0;
    for (int32_t f = 0; f < F; ++f) {
        double RA[9], RB[9];
        frameRotation(rowsA, F, f, RA);
        frameRotation(rowsB, F, f, RB);
        const double* zA = coeffA + static_cast<size_t>(modes) * f;
        const double* zB = coeffB + static_cast<size_t>(modes) * f;
        for (size_t p = 0; p < static_cast<size_t>(P); ++p) {
            double cA[3], cB[3];
            cameraPoint(RA, basisA, zA, p, values, modes, cA);
            cameraPoint(RB, basisB, zB, p, values, modes, cB);
            // With rows = 2 just the image coordinates count, with 3 depth as well; more would
            // read past cA and cB.
            for (size_t i = 0; i < static_cast<size_t>(rows); ++i) {
                changeSum += (cA[i] - cB[i]) * (cA[i] - cB[i]);
                sizeSum += cB[i] * cB[i];
            }
        }
    }
    *change = std::sqrt(changeSum);
    *size = std::sqrt(sizeSum);
}
