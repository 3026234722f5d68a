#include "reconstructShape/core/fit/step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "reconstructShape/core/fit/fit.h"
#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/rotations/rotations.h"

bool addMode(const PathData& data, PathState* state, StepWork* work)
{
    const int32_t P = data.P;
    const int32_t F = data.F;
    const int32_t K = state->modes;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    double* filled = work->filled.data();
    PosteriorOutputs completed;
    completed.filled = filled;
    if (!posteriorStep(*state, data, false, completed)) return false;
    expectedShapes(state->basis.data(), state->coeffMeans.data(), P, F, K, work->frameShapes.data());
    projectShapes(state->cameraRows.data(), work->frameShapes.data(), P, F, work->predicted.data());

    try {
        // The shapes are done with once projected; their array holds the
        // back-projection's transpose, 3P x F, whose leading left singular
        // vector is the new mode's direction.
        double* back = work->frameShapes.data();
        const double* rows = state->cameraRows.data();
        for (size_t p = 0; p < points; ++p) {
            for (size_t f = 0; f < frames; ++f) {
                const size_t at = 2 * (p + points * f);
                const double ru = filled[at] - work->predicted[at];
                const double rv = filled[at + 1] - work->predicted[at + 1];
                for (size_t i = 0; i < 3; ++i) {
                    back[3 * p + i + 3 * points * f] = rows[f + 2 * frames * i] * ru + rows[frames + f + 2 * frames * i] * rv;
                }
            }
        }
        // The direction goes straight into the new mode's place in the basis;
        // the back-projection may be overwritten.
        const size_t oldModes = static_cast<size_t>(K);
        double* mode = state->basis.data() + 3 * points * (oldModes + 1);
        std::vector<double> values(std::min(3 * points, frames));
        if (!leftSingularVectors(back, 3 * points, frames, 1, back, mode, values.data())) return false;
        const double value = values[0];
        fixColumnSigns(Eigen::Map<Eigen::MatrixXd>(mode, 3 * Eigen::Index(P), 1));

        // Coefficient means re-laid for K + 1 modes (the new one at 0), from the last frame down.
        double* means = state->coeffMeans.data();
        for (size_t f = frames; f-- > 0;) {
            means[(oldModes + 1) * f + oldModes] = 0;
            for (size_t k = oldModes; k-- > 0;) means[(oldModes + 1) * f + k] = means[oldModes * f + k];
        }
        const double root = std::sqrt(static_cast<double>(F));
        for (size_t k = 0; k < 3 * points; ++k) mode[k] = mode[k] * value / root;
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
