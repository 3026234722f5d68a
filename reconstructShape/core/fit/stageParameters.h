// The iteration's state as one parameter vector, for the extrapolation.
#pragma once

#include <cstddef>
#include "reconstructShape/core/fit/pathState.h"

// Length of the basis, quaternion and translation part of the vector:
// 3P(modes + 1) + 4F + 2F.
inline size_t geometryCount(const PathState& state, int32_t P, int32_t F)
{
    return 3 * static_cast<size_t>(P) * (static_cast<size_t>(state.modes) + 1) + 6 * static_cast<size_t>(F);
}

// theta (geometryCount + 2 values) <- the basis, the quaternions with each
// sign matched to reference's (q and -q are the same rotation: a column
// whose dot product with reference's is negative is negated), the
// translations, log(noiseVariance) and atanh(a).
void stageParameters(const PathState& state, const double* reference, int32_t P, int32_t F, double* theta);
