#include "basis/solveBlockCG.h"

#include <cmath>
#include <cstddef>

#include "basis/blockSparseProduct.h"

double solveBlockCG(int32_t n, RowMatrix normalMatrix, RowMatrix normalRhs, int32_t iterationLimit,
                    double tolerance, int32_t modeCount, RowMatrix basisVector)
{
    RowMatrix residual = newZeroMatrix(1, n);
    RowMatrix direction = newZeroMatrix(1, n);
    RowMatrix product = newZeroMatrix(1, n);
    if (!residual || !direction || !product) {
        releaseMatrix(residual);
        releaseMatrix(direction);
        releaseMatrix(product);
        return -1.0;
    }
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    const double* b = normalRhs[0];
    double* x = basisVector[0];
    double* r = residual[0];
    double* d = direction[0];
    double* q = product[0];

    // Start residual r = b - A x (q holds A x for the moment), d = r.
    multiplyBlockSparse(n, modeCount, normalMatrix, x, q);
    double delta = 0.0;
    for (size_t i = 0; i < count; ++i) {
        r[i] = b[i] - q[i];
        d[i] = r[i];
        delta += r[i] * r[i];
    }

    // Recomputation period: the exact residual replaces the updated one in
    // iterations 0, I, 2I, ... to stop rounding errors from accumulating.
    const int32_t period = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));

    if (iterationLimit > 0) {
        const double threshold = (tolerance * tolerance) * delta;
        int32_t t = 0;
        // The test is strict, so a delta equal to the threshold, or NaN, stops.
        while (delta > threshold) {
            // q = A d and the curvature s = d.q.
            multiplyBlockSparse(n, modeCount, normalMatrix, d, q);
            double s = 0.0;
            for (size_t j = 0; j < count; ++j) s += d[j] * q[j];
            // A curvature that is zero, negative or NaN would send x to
            // infinity: stop with the current iterate and residual.
            if (!(s > 0.0)) break;

            // Step length and new iterate.
            const double alpha = delta / s;
            for (size_t j = 0; j < count; ++j) x[j] = x[j] + alpha * d[j];

            // Residual: exact every period-th iteration, else updated.
            if (t % period == 0) {
                multiplyBlockSparse(n, modeCount, normalMatrix, x, q);
                for (size_t j = 0; j < count; ++j) r[j] = b[j] - q[j];
            } else {
                for (size_t j = 0; j < count; ++j) r[j] = r[j] - alpha * q[j];
            }

            // New squared residual norm and search direction.
            double deltaNew = 0.0;
            for (size_t j = 0; j < count; ++j) deltaNew += r[j] * r[j];
            const double beta = deltaNew / delta;
            for (size_t j = 0; j < count; ++j) d[j] = r[j] + beta * d[j];

            delta = deltaNew;
            ++t;
            if (t >= iterationLimit) break;
        }
    }

    releaseMatrix(residual);
    releaseMatrix(direction);
    releaseMatrix(product);
    return delta;
}
