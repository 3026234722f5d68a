#include "reconstructShape/core/fit/shapeCheckpoint.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "reconstructShape/core/fit/cameraShapeChange.h"
#include "reconstructShape/core/fit/remainingChange.h"

namespace {

// The shapes' own rounding, relative to their size: they are formed from
// iterates of unit-spread tracks, each rounded to about eps, so relative
// changes below a few dozen eps are rounding, not convergence.
const double shapeRounding = 64 * std::numeric_limits<double>::epsilon();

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
        cameraShapeChange(checkpoint->cameraRows.data(), checkpoint->basis.data(), checkpoint->coeffMeans.data(),
                          state.cameraRows.data(), state.basis.data(), state.coeffMeans.data(), P, F, state.modes,
                          rows, &change, &size);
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
