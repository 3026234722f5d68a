// Conjugate gradients on the block-sparse normal equations of the shape basis.
#pragma once

#include <cstdint>

#include "basis/rowMatrix.h"

// Solves A x = b from the start x by conjugate gradients and returns the
// squared norm of the final residual (not relative, not a square root).
// A is given by its point block T (normalMatrix, see assembleNormalEquations.h),
// b = normalRhs and x = basisVector are 1 x n, n = 3P(K + 1). Stops when
// r.r <= (tolerance^2) (r0.r0), after iterationLimit iterations, or when the
// curvature d.(A d) is not positive (x then keeps its last iterate). The
// residual is recomputed from x every floor(sqrt(n)) iterations from the first.
// Returns -1.0 (never a squared norm) with x untouched when its three working
// vectors cannot be had.
double solveBlockCG(int32_t n, RowMatrix normalMatrix, RowMatrix normalRhs, int32_t iterationLimit,
                    double tolerance, int32_t modeCount, RowMatrix basisVector);
