#include "reconstructShape/core/fit/fitState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

#include "reconstructShape/core/fit/stage.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// The shapes' own rounding, relative to their size: they are formed from
// iterates of unit-spread tracks, each rounded to about eps, so relative
// changes below a few dozen eps are rounding, not convergence.
const double shapeRounding = 64 * std::numeric_limits<double>::epsilon();

// Point p of frame f's shape (basis 3 x P x (modes + 1), z frame f's
// coefficients) seen through R.
void cameraPoint(const Eigen::Matrix3d& R, const double* basis, const double* z, size_t p, size_t values, int32_t modes,
                 double* c)
{
    double s[3];
    for (size_t i = 0; i < 3; ++i) {
        double sum = basis[3 * p + i];
        for (int32_t k = 0; k < modes; ++k) sum += z[k] * basis[3 * p + i + values * (static_cast<size_t>(k) + 1)];
        s[i] = sum;
    }
    for (Eigen::Index i = 0; i < 3; ++i) c[i] = R(i, 0) * s[0] + R(i, 1) * s[1] + R(i, 2) * s[2];
}

// The shapes in camera coordinates, C_f = R_f S_f with R_f frame f's camera
// rotation (its two rows in cameraRows, 2F x 3, and their cross product) and
// S_f = basis(:, :, 1) + sum_k z_fk basis(:, :, k + 1) (basis 3 x P x
// (modes + 1), coeffMeans modes x F), do not change when the whole solution
// turns (basis by G, cameras by G') or the modes mix: they hold only what
// the projections determine, and they are what the errors of a
// reconstruction measure. *change <- ||C^A - C^B|| and *size <- ||C^B||
// (Frobenius norms over all frames), for the checkpoint's state A and the
// state B (at B's mode count), over the first `rows` rows of every C_f: 3,
// or 2 for what the cameras see alone.
void cameraShapeChange(const ShapeCheckpoint& A, const PathState& B, int32_t P, int32_t F, int32_t rows, double* change,
                       double* size)
{
    const int32_t modes = B.modes;
    const double* rowsA = A.cameraRows.data();
    const double* basisA = A.basis.data();
    const double* coeffA = A.coeffMeans.data();
    const double* rowsB = B.cameraRows.data();
    const double* basisB = B.basis.data();
    const double* coeffB = B.coeffMeans.data();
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
                sizeSum += cB[i] * cB[i];
            }
        }
    }
    *change = std::sqrt(changeSum);
    *size = std::sqrt(sizeSum);
}

}  // namespace

bool allocateShapeCheckpoint(int32_t P, int32_t F, int32_t K, ShapeCheckpoint* checkpoint)
{
    const size_t frames = static_cast<size_t>(F);
    try {
        checkpoint->cameraRows.assign(6 * frames, 0.0);
        checkpoint->basis.assign(3 * static_cast<size_t>(P) * (static_cast<size_t>(K) + 1), 0.0);
        checkpoint->coeffMeans.assign(static_cast<size_t>(K) * frames, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    clearShapeCheckpoint(checkpoint);
    return true;
}

void clearShapeCheckpoint(ShapeCheckpoint* checkpoint)
{
    checkpoint->held = false;
    checkpoint->haveChange = false;
    checkpoint->lastChange = 0;
}

double checkShapes(const PathState& state, int32_t P, int32_t F, int32_t rows, ShapeCheckpoint* checkpoint)
{
    const size_t basisValues = 3 * static_cast<size_t>(P) * (static_cast<size_t>(state.modes) + 1);
    const size_t coeffValues = static_cast<size_t>(state.modes) * static_cast<size_t>(F);
    double distance = std::numeric_limits<double>::infinity();
    if (checkpoint->held) {
        double change = 0, size = 0;
        cameraShapeChange(*checkpoint, state, P, F, rows, &change, &size);
        // Shapes of zero size (all depth and shape gone) change relative to
        // nothing; they count by their absolute change.
        const double D2 = size > 0 ? change / size : change;
        if (checkpoint->haveChange && checkpoint->rows == rows) distance = remainingChange(checkpoint->lastChange, D2, shapeRounding);
        checkpoint->lastChange = D2;
        checkpoint->haveChange = true;
        checkpoint->rows = rows;
    }
    std::copy(state.cameraRows.begin(), state.cameraRows.end(), checkpoint->cameraRows.begin());
    std::copy(state.basis.begin(), state.basis.begin() + basisValues, checkpoint->basis.begin());
    std::copy(state.coeffMeans.begin(), state.coeffMeans.begin() + coeffValues, checkpoint->coeffMeans.begin());
    checkpoint->held = true;
    return distance;
}
