// The reconstruction's result as the host returns it: SHAPES (3 x P x F)
// and the INFO struct, its fields in the documented order.
#pragma once

#include <cstdint>

#include "host/hostApi.h"
#include "reconstructShape/core/reconstruction.h"

// shapes <- 3 x P x F; info (when wanted) <- the struct of quaternions,
// translations, basis (3 x P x (K+1)), coefficients (K x F),
// frameRotations (3 x 3 x F), cameraTurn (3 x 1), noiseVariance, temporalCoefficient,
// iterations, converged, history and stages (n x 6), start, path,
// startCost, depthDetermination, depthExcess, missing and timing (start,
// posterior, basis, rotations, total). False, with nothing
// left alive, when an array cannot be made.
bool makeReconstructionOutputs(const ReconstructionResult& result, int32_t P, int32_t F, int32_t K, bool wantInfo,
                               mxArray** shapes, mxArray** info);
