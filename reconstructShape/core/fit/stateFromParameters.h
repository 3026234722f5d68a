// The iteration's state at given parameters.
#pragma once

#include "reconstructShape/core/fit/pathState.h"

// state (its modes, its coefficient means and its sweep flag kept) <- the
// state at theta (stageParameters' layout): the basis centred over the
// points, the quaternions made unit (each first divided by its largest
// magnitude, so that no square overflows or underflows) with their camera
// rows, the translations, the noise variance exp(.) at least 1e-14 and,
// with the temporal prior and at least one mode, a = tanh(.) within
// [0, 0.9999] (else a is kept).
void stateFromParameters(const double* theta, int32_t P, int32_t F, bool temporalPrior, PathState* state);
