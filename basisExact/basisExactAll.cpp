/*
 * Computes the shape basis in one call: one scratch block is sized and allocated, the shared
 * matrix is formed in it, and the solve turns the right-hand sides into the answer inside the
 * caller's output.
 */
#include "basisExact/basisExactAll.h"

#include "host/sizeArithmetic.h"
#include "host/hostMemory.h"
#include "basisExact/exactBasisSystem.h"
#include "basisExact/minimumNormSolve.h"

bool basisExactScratchValues(int32_t K, size_t* values)
{
    const size_t n = 3 * (size_t(K) + 1);
    size_t square = 0;
    if (!sizeProduct(n, n, &square)) return false;
    // For K = 2, n is 9 and the total is 81 + 9 + 18 = 108; the builtin returns true on overflow,
    // hence the negation.
    return !__builtin_add_overflow(square, n + minimumNormScratchValues(int32_t(n)), values);
}

bool basisExactAll(const double* firstCoords, const double* secondCoords, const double* coeffMeans,
                   const double* coeffMoments, const double* cameraRows, int32_t F, int32_t P, int32_t K,
                   double* basisVector, double* spectrum)
{
    size_t values = 0, bytes = 0;
    if (!basisExactScratchValues(K, &values) || !sizeProduct(values, sizeof(double), &bytes)) return false;
    double* scratch = static_cast<double*>(hostAllocate(bytes));
    if (!scratch) return false;
    const int32_t n = 3 * (K + 1);
    // The split of the block must match the sum in basisExactScratchValues: n * n, then n, then
    // the solver's share.
    double* A = scratch;
    double* eigenvalues = A + size_t(n) * size_t(n);
    double* solveScratch = eigenvalues + n;

    // The right-hand sides go straight into the output, which the solve
    // then overwrites point by point; on failure it is cleared again.
    formBasisMatrix(coeffMeans, coeffMoments, cameraRows, F, K, A);
    formBasisRightHandSides(firstCoords, secondCoords, coeffMeans, cameraRows, F, P, K, basisVector);
    const bool solved = minimumNormSolve(A, n, P, basisVector, eigenvalues, solveScratch);
    const size_t outputValues = 3 * size_t(P) * (size_t(K) + 1);
    if (!solved) {
        for (size_t i = 0; i < outputValues; ++i) basisVector[i] = 0.0;
    } else if (spectrum) {
        // A matrix holding NaN or Inf still counts as solved, so its NaN spectrum is copied too.
        for (int32_t i = 0; i < n; ++i) spectrum[i] = eigenvalues[i];
    }
    hostRelease(scratch);
    return solved;
}
