/*
 * Grows the model by one mode, taken from what the current modes leave unexplained in the image.
 * The projected current shapes are subtracted from the posterior step's filled tracks, and each
 * frame's camera rows turn the 2D residuals back into 3D. The strongest direction of that F x 3P
 * matrix becomes the last basis shape. Its coefficients start at 0, so the expected shapes do not
 * change until a later step moves them.
 */
#include "reconstructShape/core/addMode.h"

#include <Eigen/SVD>
#include <cmath>
#include <cstddef>
#include <new>

#include "reconstructShape/core/expectedShapes.h"
#include "reconstructShape/core/posteriorStep.h"
#include "reconstructShape/core/projectShapes.h"

// The arrays are not resized: basis must have room for K + 2 shapes and coeffMeans for (K + 1) * F
// values.
bool addMode(const PathData& data, PathState* state, StepWork* work)
{
    const int32_t P = data.P;
    const int32_t F = data.F;
    const int32_t K = state->modes;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    double* filled = work->filled.data();
    if (!posteriorStep(*state, data, false, nullptr, nullptr, nullptr, filled, nullptr)) return false;
    expectedShapes(state->basis.data(), state->coeffMeans.data(), P, F, K, work->frameShapes.data());
    projectShapes(state->cameraRows.data(), work->frameShapes.data(), P, F, work->predicted.data());

    try {
        // The shapes are done with once projected; their array holds the
        // back-projection.
        double* back = work->frameShapes.data();
        const double* rows = state->cameraRows.data();
        for (size_t p = 0; p < points; ++p) {
            for (size_t f = 0; f < frames; ++f) {
                const size_t at = 2 * (p + points * f);
                const double ru = filled[at] - work->predicted[at];
                const double rv = filled[at + 1] - work->predicted[at + 1];
                for (size_t i = 0; i < 3; ++i) {
                    // The transposed camera rows times the residual (ru, rv), which has no part
                    // along the viewing direction.
                    back[f + frames * (3 * p + i)] = rows[f + 2 * frames * i] * ru + rows[frames + f + 2 * frames * i] * rv;
                }
            }
        }
        const Eigen::Map<const Eigen::MatrixXd> backMatrix(back, F, 3 * static_cast<Eigen::Index>(P));
        const Eigen::BDCSVD<Eigen::MatrixXd> svd(backMatrix, Eigen::ComputeThinV);
        const Eigen::VectorXd leading = svd.matrixV().col(0);
        const double value = svd.singularValues()(0);
        Eigen::Index largest = 0;
        for (Eigen::Index i = 1; i < leading.size(); ++i) {
            if (std::fabs(leading(i)) > std::fabs(leading(largest))) largest = i;
        }
        // A singular vector's sign is arbitrary; the entry of largest magnitude is made positive,
        // so (0.2, -0.9, 0.3) becomes (-0.2, 0.9, -0.3).
        const double sign = leading(largest) < 0 ? -1.0 : 1.0;

        // Coefficient means re-laid for K + 1 modes (the new one at 0), from the last frame down.
        double* means = state->coeffMeans.data();
        const size_t oldModes = static_cast<size_t>(K);
        // Going up would overwrite unread values: with K = 2, frame 0's new zero lands at index 2,
        // where frame 1's first coefficient still sits.
        for (size_t f = frames; f-- > 0;) {
            means[(oldModes + 1) * f + oldModes] = 0;
            for (size_t k = oldModes; k-- > 0;) means[(oldModes + 1) * f + k] = means[oldModes * f + k];
        }
        double* mode = state->basis.data() + 3 * points * (oldModes + 1);
        const double root = std::sqrt(static_cast<double>(F));
        // value / root is the root mean square over the frames of the residual's component along
        // this direction.
        for (size_t k = 0; k < 3 * points; ++k) mode[k] = sign * leading(static_cast<Eigen::Index>(k)) * value / root;
        // Removes each coordinate's mean over the points, so the mode deforms the shape without
        // shifting it.
        for (size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) sum += mode[3 * p + c];
            const double mean = sum / static_cast<double>(P);
            for (size_t p = 0; p < points; ++p) mode[3 * p + c] -= mean;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    state->modes = K + 1;
    return true;
}
