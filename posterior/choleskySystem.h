// Small symmetric positive definite systems by their Cholesky factor.
//
// Matrices are K x K, column-major (element (i, j) at i + K*j). Nothing is
// checked: a matrix that is not positive definite, or one holding NaN or
// Inf, yields NaN (or Inf) wherever it reaches, and never a crash.
#pragma once

#include <cstdint>

// a <- L, lower, with A = L L', from the lower half of the symmetric A (in place; the upper half is not read or written).
void choleskyFactor(double* a, int32_t K);

// x <- A^{-1} x from the factor L of A: L y = x, then L' x = y.
void choleskySolve(const double* factor, int32_t K, double* x);

// inverse <- A^{-1} (both halves, exactly symmetric) = inv(L)' inv(L); factor <- inv(L), lower (in place).
void choleskyInverse(double* factor, int32_t K, double* inverse);
