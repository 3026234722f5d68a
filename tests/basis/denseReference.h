// The shape-basis normal equations in dense n x n storage, assembled and
// solved step by step with full-size projection and Gram matrices: the
// reference the module's one-block storage must match bit for bit.
#pragma once

#include <cstdint>

#include "basis/rowMatrix.h"

// normalMatrix (n x n) and normalRhs (1 x n), both zero on entry, += the sum
// over frames, with 2P x 3P projection and 3P x 3P Gram working matrices.
void denseAssemble(RowMatrix firstCoords, RowMatrix secondCoords, RowMatrix coeffMeans, RowMatrix coeffMoments,
                   RowMatrix cameraRows, int32_t F, int32_t P, int32_t K, RowMatrix normalMatrix,
                   RowMatrix normalRhs);

// (A v)[i] over row i's block pattern of the dense n x n matrix A.
void denseProduct(int32_t n, int32_t K, RowMatrix normalMatrix, const double* v, double* out);

// Conjugate gradients on the dense matrix, reading it on the block pattern
// only, with the same steps and stopping rules as the module's solver.
double denseSolve(int32_t n, RowMatrix normalMatrix, RowMatrix normalRhs, int32_t limit, double tolerance,
                  int32_t K, RowMatrix x);
