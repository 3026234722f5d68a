// One call of the exact basis solve: the shared matrix and the right-hand
// sides of the shape basis's normal equations, then their minimum-norm
// solution, with all working memory allocated at the start.
#pragma once

#include <cstddef>
#include <cstdint>

// values = n^2 + n + 2n for n = 3(K+1), the working memory of one call;
// false when it does not fit in a size_t.
bool basisExactScratchValues(int32_t K, size_t* values);

// basisVector (3P(K+1) values: [H_0; ...; H_K], block k at k*3P, point-major,
// coordinate c of point p at 3p + c) <- the minimum-norm minimiser of the
// expected squared reprojection error; spectrum (3(K+1) values, may be
// nullptr) <- the eigenvalues of the shared matrix A, ascending (see
// exactBasisSystem.h and minimumNormSolve.h for the maths and for what NaN
// and Inf give).
//
// firstCoords and secondCoords are F x P, coeffMeans K x F, coeffMoments
// F*K x K, cameraRows 2F x 3, all column-major; requires 3(K+1) and
// 3P(K+1) within int32. Nothing random and every sum in a fixed order: the
// same inputs give the same bits on every call. Returns false when the working
// memory cannot be had; basisVector then holds zeros and spectrum is not
// written.
bool basisExactAll(const double* firstCoords, const double* secondCoords, const double* coeffMeans,
                   const double* coeffMoments, const double* cameraRows, int32_t F, int32_t P, int32_t K,
                   double* basisVector, double* spectrum);
