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

// Frame f's shape (3 x P) from the basis (3 x P x (modes + 1)) and z, frame
// f's coefficients: the first slice, then z_k times slice k + 1 added in the
// modes' order, value by value (so every value is the same sum whichever
// point or coordinate it is, and the loops over the 3P values vectorise).
void frameShape(const double* basis, const double* z, size_t values, int32_t modes, double* shape)
{
    for (size_t v = 0; v < values; ++v) shape[v] = basis[v];
    for (int32_t k = 0; k < modes; ++k) {
        const double zk = z[k];
        const double* slice = basis + values * (static_cast<size_t>(k) + 1);
        for (size_t v = 0; v < values; ++v) shape[v] += zk * slice[v];
    }
}

// camera (3 x P) <- R shape, point by point (camera may be shape).
void seenThrough(const Eigen::Matrix3d& R, const double* shape, size_t P, double* camera)
{
    const double r00 = R(0, 0), r01 = R(0, 1), r02 = R(0, 2);
    const double r10 = R(1, 0), r11 = R(1, 1), r12 = R(1, 2);
    const double r20 = R(2, 0), r21 = R(2, 1), r22 = R(2, 2);
    for (size_t p = 0; p < P; ++p) {
        const double s0 = shape[3 * p], s1 = shape[3 * p + 1], s2 = shape[3 * p + 2];
        camera[3 * p] = r00 * s0 + r01 * s1 + r02 * s2;
        camera[3 * p + 1] = r10 * s0 + r11 * s1 + r12 * s2;
        camera[3 * p + 2] = r20 * s0 + r21 * s1 + r22 * s2;
    }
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
// or 2 for what the cameras see alone. A's shapes are the kept ones when
// they were formed at B's mode count (the same values, as the same
// operations on the same operands formed them), else formed here; B's are
// kept in their place when there is room for them.
void cameraShapeChange(ShapeCheckpoint* A, const PathState& B, int32_t P, int32_t F, int32_t rows, double* change,
                       double* size)
{
    const int32_t modes = B.modes;
    const double* rowsA = A->cameraRows.data();
    const double* basisA = A->basis.data();
    const double* coeffA = A->coeffMeans.data();
    const double* rowsB = B.cameraRows.data();
    const double* basisB = B.basis.data();
    const double* coeffB = B.coeffMeans.data();
    const size_t points = static_cast<size_t>(P);
    const size_t values = 3 * points;
    const size_t used = static_cast<size_t>(rows);
    const bool keep = A->cameraShapes != nullptr;
    const bool kept = keep && A->shapesHeld && A->shapesModes == modes;
    double* shapeA = A->frameShapes.data();
    double* shapeB = shapeA + values;
    double changeSum = 0, sizeSum = 0;
    for (int32_t f = 0; f < F; ++f) {
        const size_t offset = values * static_cast<size_t>(f);
        const double* cA = shapeA;
        if (kept) {
            cA = A->cameraShapes + offset;
        } else {
            frameShape(basisA, coeffA + static_cast<size_t>(modes) * f, values, modes, shapeA);
            seenThrough(cameraRotation(rowsA, F, f), shapeA, points, shapeA);
        }
        frameShape(basisB, coeffB + static_cast<size_t>(modes) * f, values, modes, shapeB);
        seenThrough(cameraRotation(rowsB, F, f), shapeB, points, shapeB);
        for (size_t p = 0; p < points; ++p) {
            for (size_t i = 0; i < used; ++i) {
                const double a = cA[3 * p + i], b = shapeB[3 * p + i];
                changeSum += (a - b) * (a - b);
                sizeSum += b * b;
            }
        }
        // B's in the place of A's, read above.
        if (keep) std::copy(shapeB, shapeB + values, A->cameraShapes + offset);
    }
    *change = std::sqrt(changeSum);
    *size = std::sqrt(sizeSum);
}

}  // namespace

bool allocateShapeCheckpoint(int32_t P, int32_t F, int32_t K, ShapeCheckpoint* checkpoint)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t values = 3 * static_cast<size_t>(P);
    const bool keep = values * frames <= shapeKeepBudget;
    try {
        checkpoint->cameraRows.assign(6 * frames, 0.0);
        checkpoint->frameShapes.assign(2 * values, 0.0);
        if (keep) {
            checkpoint->ownShapes.assign(values * frames, 0.0);
        } else {
            checkpoint->ownShapes.clear();
            checkpoint->ownShapes.shrink_to_fit();
        }
        checkpoint->cameraShapes = keep ? checkpoint->ownShapes.data() : nullptr;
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
    checkpoint->shapesHeld = false;
    checkpoint->haveChange = false;
    checkpoint->lastChange = 0;
}

void lendCameraShapes(ShapeCheckpoint* checkpoint, double* idle)
{
    if (!checkpoint->ownShapes.empty()) return;
    checkpoint->cameraShapes = idle;
    checkpoint->shapesHeld = false;
}

void returnCameraShapes(ShapeCheckpoint* checkpoint)
{
    if (!checkpoint->ownShapes.empty()) return;
    checkpoint->cameraShapes = nullptr;
    checkpoint->shapesHeld = false;
}

double checkShapes(const PathState& state, int32_t P, int32_t F, int32_t rows, ShapeCheckpoint* checkpoint)
{
    const size_t basisValues = 3 * static_cast<size_t>(P) * (static_cast<size_t>(state.modes) + 1);
    const size_t coeffValues = static_cast<size_t>(state.modes) * static_cast<size_t>(F);
    double distance = std::numeric_limits<double>::infinity();
    if (checkpoint->held) {
        double change = 0, size = 0;
        cameraShapeChange(checkpoint, state, P, F, rows, &change, &size);
        checkpoint->shapesHeld = checkpoint->cameraShapes != nullptr;
        checkpoint->shapesModes = state.modes;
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
