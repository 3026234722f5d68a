/*
 * Turns a parameter vector back into a state, restoring the constraints that extrapolating entry
 * by entry breaks: centred slices, unit quaternions, bounded scalars. The offsets follow from
 * state->modes, so theta must have been laid out for that same mode count.
 */
#include "reconstructShape/core/fit/stage.h"

#include <cmath>
#include <cstddef>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/numerics/numerics.h"

void stateFromParameters(const double* theta, int32_t P, int32_t F, bool temporalPrior, PathState* state)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t slices = static_cast<size_t>(state->modes) + 1;
    size_t at = 0;
    for (size_t k = 0; k < slices; ++k) {
        const double* slice = theta + 3 * points * k;
        double* target = state->basis.data() + 3 * points * k;
        for (size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) sum += slice[3 * p + c];
            const double mean = sum / static_cast<double>(P);
            for (size_t p = 0; p < points; ++p) target[3 * p + c] = slice[3 * p + c] - mean;
        }
    }
    at = 3 * points * slices;
    for (size_t f = 0; f < frames; ++f) {
        const double* q = theta + at + 4 * f;
        double largest = std::fabs(q[0]);
        for (int c = 1; c < 4; ++c) largest = maxIgnoringNaN(largest, std::fabs(q[c]));
        double scaled[4];
        double squares = 0;
        for (int c = 0; c < 4; ++c) {
            // A column (3e200, 4e200, 0, 0) scales to (0.75, 1, 0, 0) with length 1.25, giving
            // (0.6, 0.8, 0, 0); the column must not be all zero.
            scaled[c] = q[c] / largest;
            squares += scaled[c] * scaled[c];
        }
        const double length = std::sqrt(squares);
        for (int c = 0; c < 4; ++c) state->Q[4 * f + c] = scaled[c] / length;
    }
    at += 4 * frames;
    // Must follow the loop above, since the rows are derived from the normalised Q.
    cameraRowsFromQuaternions(state->Q.data(), F, state->cameraRows.data());
    for (size_t k = 0; k < 2 * frames; ++k) state->translations[k] = theta[at + k];
    at += 2 * frames;
    // The floor takes over once the entry falls below about -32.2.
    state->noiseVariance = maxIgnoringNaN(std::exp(theta[at]), 1e-14);
    if (temporalPrior && state->modes > 0) {
        // An entry of -0.5 gives 0 and one of 6 gives 0.9999, which keeps atanh(a) finite when
        // this state is flattened again.
        state->a = minIgnoringNaN(maxIgnoringNaN(std::tanh(theta[at + 1]), 0.0), 0.9999);
    }
}
