// BLAS routines used by the rotation sweep, declared in the reference
// calling convention: every argument by address, character flags as
// one-character strings, no hidden string lengths.
//
// The integer width and the symbol spelling are build settings:
// BLAS_ILP64 selects 64-bit integers (an ILP64 BLAS or MATLAB's BLAS), and
// BLAS_NO_UNDERSCORE drops the trailing underscore of the symbol names.
#pragma once

#include <cstdint>

#if defined(BLAS_ILP64)
using blasInt = int64_t;
#else
using blasInt = int32_t;
#endif

#if defined(BLAS_NO_UNDERSCORE)
#define BLAS_SYMBOL(name) name
#else
#define BLAS_SYMBOL(name) name##_
#endif

#define dgemm BLAS_SYMBOL(dgemm)
#define ddot BLAS_SYMBOL(ddot)

extern "C" {

// C = alpha * op(A) * op(B) + beta * C, op(X) = X or X' by transa/transb.
void dgemm(const char* transa, const char* transb, const blasInt* m, const blasInt* n, const blasInt* k,
           const double* alpha, const double* a, const blasInt* lda, const double* b, const blasInt* ldb,
           const double* beta, double* c, const blasInt* ldc);

// sum of x[i*incx] * y[i*incy] for i = 0 .. n-1.
double ddot(const blasInt* n, const double* x, const blasInt* incx, const double* y, const blasInt* incy);

}
