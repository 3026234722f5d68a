/*
 * Chooses a sign for each frame's pair of rows, first from a singular vector of the back-projected
 * tracks and then by alternating between a mean shape and the signs that fit it. The callers' rows
 * are interleaved by frame while rigidMeanShape wants all first rows before all second rows, so
 * signedRows converts the layout and applies the signs together. The caller's rows change only
 * after the rounds end, and meanShapeUnderRows then computes the shape that is returned.
 */
#include "reconstructShape/core/start/start.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/numerics/numerics.h"

namespace {

// sign(x), with 0 counted as +1 and NaN kept.
double signOf(double x)
{
    if (x < 0) return -1;
    if (x >= 0) return 1;
    return x;
}

// stacked (2F x 3, frame f's rows in rows f and F + f) <- the interleaved
// rows, frame f's multiplied by signs[f].
void signedRows(const double* rows, const double* signs, size_t frames, double* stacked)
{
    const size_t column = 2 * frames;
    for (size_t i = 0; i < 3; ++i)
        for (size_t f = 0; f < frames; ++f) {
            // With F = 4, frame 1's rows move from places 2 and 3 of each column to places 1 and
            // 5.
            stacked[f + i * column] = rows[2 * f + i * column] * signs[f];
            stacked[frames + f + i * column] = rows[2 * f + 1 + i * column] * signs[f];
        }
}

}  // namespace

bool resolveSigns(double* rows, const double* centred, int32_t P, int32_t F, double* meanShape)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t column = 2 * frames;
    size_t shapeValues = 0, backValues = 0;
    if (!sizeProduct(3, points, &shapeValues) || !sizeProduct(shapeValues, frames, &backValues)) return false;
    try {
        // The back-projections' transpose, F x 3P: the leading right
        // singular vector of the 3P x F matrix is its leading left one.
        std::vector<double> backStore(backValues);
        std::vector<double> signs(frames), newSigns(frames), fit(frames), leading(frames);
        std::vector<double> values(std::min(frames, shapeValues));
        std::vector<double> stacked(6 * frames);
        double* back = backStore.data();
        for (size_t p = 0; p < points; ++p)
            for (size_t f = 0; f < frames; ++f) {
                const double u = centred[2 * (points * f + p)];
                const double v = centred[2 * (points * f + p) + 1];
                for (size_t i = 0; i < 3; ++i)
                    back[f + frames * (3 * p + i)] = rows[2 * f + i * column] * u + rows[2 * f + 1 + i * column] * v;
            }
        // back serves as both input and working memory, so its contents are not to be used after
        // this call.
        if (!leftSingularVectors(back, frames, shapeValues, 1, back, leading.data(), values.data())) return false;
        // Negating all the signs at once fits equally well with a negated shape; this convention
        // picks one of the two.
        fixColumnSigns(Eigen::Map<Eigen::MatrixXd>(leading.data(), F, 1));
        for (size_t f = 0; f < frames; ++f) signs[f] = signOf(leading[f]);
        for (int round = 0; round < 20; ++round) {
            signedRows(rows, signs.data(), frames, stacked.data());
            if (!rigidMeanShape(stacked.data(), centred, P, F, meanShape, fit.data())) return false;
            bool same = true;
            for (size_t f = 0; f < frames; ++f) {
                // The fit was measured under the current sign, so it multiplies that sign: -1 with
                // a fit of -3 becomes +1, and a zero fit changes nothing.
                newSigns[f] = signOf(fit[f]) * signs[f];
                // A NaN sign is unequal even to itself, so it keeps the rounds going up to their
                // limit.
                if (!(newSigns[f] == signs[f])) same = false;
            }
            if (same) break;
            signs.swap(newSigns);
        }
        for (size_t i = 0; i < 3; ++i)
            for (size_t f = 0; f < frames; ++f) {
                rows[2 * f + i * column] *= signs[f];
                rows[2 * f + 1 + i * column] *= signs[f];
            }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // If the last round still changed a sign, its mean shape belongs to the signs before the swap,
    // so the shape is solved again under the final rows.
    return meanShapeUnderRows(rows, centred, P, F, meanShape);
}

bool meanShapeUnderRows(const double* rows, const double* centred, int32_t P, int32_t F, double* meanShape)
{
    const size_t frames = static_cast<size_t>(F);
    try {
        // Signs of +1 make signedRows a pure change of layout.
        std::vector<double> ones(frames, 1.0), stacked(6 * frames);
        signedRows(rows, ones.data(), frames, stacked.data());
        return rigidMeanShape(stacked.data(), centred, P, F, meanShape, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
