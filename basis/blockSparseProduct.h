// The product of the shape-basis normal matrix with a vector, read from its
// one repeated point block T (see assembleNormalEquations.h).
#pragma once

#include <cstdint>

#include "basis/rowMatrix.h"

// out = A v for the n x n matrix A whose row i = j*B + 3p + r (B = n/(K+1),
// j = i / B) holds T(3j + r, 3k + c) at column k*B + 3p + c:
//     out[i] = sum over k = 0..K ascending, then c = 0, 1, 2, of
//              T[3j + r][3k + c] * v[k*B + 3p + c], starting from 0.
// n = 3P(K + 1); T is 3(K + 1) x 3(K + 1); v and out hold n values and differ.
void multiplyBlockSparse(int32_t n, int32_t modeCount, RowMatrix blockMatrix, const double* v, double* out);
