/*
 * Flattens a fit state into one vector, so that states can be subtracted and extrapolated entry by
 * entry.
 */
#include "reconstructShape/core/fit/stage.h"

#include <cmath>

void stageParameters(const PathState& state, const double* reference, int32_t P, int32_t F, double* theta)
{
    const size_t basisValues = 3 * static_cast<size_t>(P) * (static_cast<size_t>(state.modes) + 1);
    const size_t frames = static_cast<size_t>(F);
    size_t at = 0;
    for (size_t k = 0; k < basisValues; ++k) theta[at++] = state.basis[k];
    for (size_t f = 0; f < frames; ++f) {
        const double* q = state.Q.data() + 4 * f;
        const double* r = reference + 4 * f;
        double dot = 0;
        for (int c = 0; c < 4; ++c) dot += q[c] * r[c];
        // Unmatched, q and -q would differ by 2q though the rotation is the same; a zero dot keeps
        // the sign.
        const double sign = dot < 0 ? -1.0 : 1.0;
        for (int c = 0; c < 4; ++c) theta[at++] = sign * q[c];
    }
    for (size_t k = 0; k < 2 * frames; ++k) theta[at++] = state.translations[k];
    // Log and atanh are unbounded, so an extrapolated entry still maps back into range; a = 0.9999
    // becomes about 4.95.
    theta[at++] = std::log(state.noiseVariance);
    theta[at] = std::atanh(state.a);
}
