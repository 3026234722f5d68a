/*
 * Sizes and copies the state that an iteration carries. Allocation comes first, at the largest
 * mode count, since the copy writes into arrays that must already be large enough.
 */
#include "reconstructShape/core/fit/fitState.h"

#include <algorithm>
#include <new>

bool allocatePathState(int32_t P, int32_t F, int32_t K, PathState* state)
{
    const size_t frames = static_cast<size_t>(F);
    try {
        state->Q.assign(4 * frames, 0.0);
        state->cameraRows.assign(6 * frames, 0.0);
        // The extra block beyond the K modes makes 900 values for P = 100 and K = 2. Widening
        // before multiplying keeps large products out of 32-bit arithmetic.
        state->basis.assign(3 * static_cast<size_t>(P) * (static_cast<size_t>(K) + 1), 0.0);
        state->translations.assign(2 * frames, 0.0);
        state->coeffMeans.assign(static_cast<size_t>(K) * frames, 0.0);
    } catch (const std::bad_alloc&) {
        // Arrays assigned before the failure keep their new size, so the state is only partly
        // sized.
        return false;
    }
    return true;
}

void copyPathState(const PathState& from, PathState* to)
{
    // Whole arrays are copied, including any tail beyond the current modes.
    std::copy(from.Q.begin(), from.Q.end(), to->Q.begin());
    std::copy(from.cameraRows.begin(), from.cameraRows.end(), to->cameraRows.begin());
    std::copy(from.basis.begin(), from.basis.end(), to->basis.begin());
    std::copy(from.translations.begin(), from.translations.end(), to->translations.begin());
    std::copy(from.coeffMeans.begin(), from.coeffMeans.end(), to->coeffMeans.begin());
    to->noiseVariance = from.noiseVariance;
    to->a = from.a;
    to->sweeping = from.sweeping;
    to->modes = from.modes;
}
