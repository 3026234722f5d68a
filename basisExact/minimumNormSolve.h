// The minimum-norm least-squares solution of one symmetric system for many
// right-hand sides, through one eigen-decomposition of the matrix.
#pragma once

#include <cstddef>
#include <cstdint>

// The threshold below which an eigenvalue counts as zero, relative to the
// largest: directions the data leave undetermined (depth under a camera that
// never turns, a mode no frame excites) have eigenvalues that are zero up to
// rounding, about 1e-16 of the largest, and are dropped, so that their
// components come out zero rather than arbitrary; directions that are
// weakly but genuinely determined lie well above it and are kept.
constexpr double minimumNormRelativeThreshold = 1e-10;

// Values of scratch minimumNormSolve needs: 2n.
constexpr size_t minimumNormScratchValues(int32_t n) { return 2 * size_t(n); }

// For every right-hand side b_p: b_p <- x_p = V diag(1/lambda_i for lambda_i
// > tau, else 0) V' b_p, with A's eigen-decomposition A = V diag(lambda) V'
// and tau = minimumNormRelativeThreshold * lambda_max; spectrum (n values)
// <- the eigenvalues, ascending.
//
// A is n x n, column-major; it is made exactly symmetric in place, (A + A')/2,
// before the decomposition. rhs holds P right-hand sides of n = 3B values in
// groups of three, entry 3j + c of side p at j*3P + 3p + c (the layout of a
// shape basis vector). scratch holds minimumNormScratchValues(n) values.
//
// Trouble: when A holds NaN or Inf (or the decomposition fails), spectrum
// and every x_p are NaN. When lambda_max <= 0 every direction is dropped and
// every x_p is zero. A right-hand side with a NaN or Inf entry gives an x_p
// of NaN only; the others are not touched.
//
// Returns false, with rhs and spectrum not written, when the decomposition's
// own working memory cannot be had.
bool minimumNormSolve(double* A, int32_t n, int32_t P, double* rhs, double* spectrum, double* scratch);
