/*
 * Measures how far two solutions differ by building each point in camera coordinates under both
 * and summing the squared differences. Points are formed one at a time, so no array of shapes is
 * needed. Both states must share P, F and modes.
 */
#include "reconstructShape/core/fit/cameraShapeChange.h"

#include <cmath>
#include <cstddef>

#include "reconstructShape/core/rotations/cameraRotation.h"

namespace {

// Point p of frame f's shape (basis 3 x P x (modes + 1), z frame f's
// coefficients) seen through R.
void cameraPoint(const Eigen::Matrix3d& R, const double* basis, const double* z, size_t p, size_t values, int32_t modes,
                 double* c)
{
    double s[3];
    for (size_t i = 0; i < 3; ++i) {
        double sum = basis[3 * p + i];
        // Slice 0 is the mean shape, so mode k's values start k + 1 slices in: with P = 10, mode 0
        // begins at basis[30].
        for (int32_t k = 0; k < modes; ++k) sum += z[k] * basis[3 * p + i + values * (static_cast<size_t>(k) + 1)];
        s[i] = sum;
    }
    for (Eigen::Index i = 0; i < 3; ++i) c[i] = R(i, 0) * s[0] + R(i, 1) * s[1] + R(i, 2) * s[2];
}

}  // namespace

void cameraShapeChange(const double* rowsA, const double* basisA, const double* coeffA, const double* rowsB,
                       const double* basisB, const double* coeffB, int32_t P, int32_t F, int32_t modes,
                       int32_t rows, double* change, double* size)
{
    const size_t values = 3 * static_cast<size_t>(P);
    double changeSum = 0, sizeSum = 0;
    for (int32_t f = 0; f < F; ++f) {
        const Eigen::Matrix3d RA = cameraRotation(rowsA, F, f), RB = cameraRotation(rowsB, F, f);
        const double* zA = coeffA + static_cast<size_t>(modes) * f;
        const double* zB = coeffB + static_cast<size_t>(modes) * f;
        for (size_t p = 0; p < static_cast<size_t>(P); ++p) {
            double cA[3], cB[3];
            cameraPoint(RA, basisA, zA, p, values, modes, cA);
            cameraPoint(RB, basisB, zB, p, values, modes, cB);
            for (size_t i = 0; i < static_cast<size_t>(rows); ++i) {
                changeSum += (cA[i] - cB[i]) * (cA[i] - cB[i]);
                // The size comes from B alone, so swapping the states keeps the change but can
                // alter the size it is compared with.
                sizeSum += cB[i] * cB[i];
            }
        }
    }
    *change = std::sqrt(changeSum);
    *size = std::sqrt(sizeSum);
}
