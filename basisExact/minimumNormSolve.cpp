#include "basisExact/minimumNormSolve.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>
#include <new>

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// (A + A')/2 in place; true when every entry is finite.
bool symmetrise(double* A, size_t n)
{
    bool finite = true;
    for (size_t c = 0; c < n; ++c) {
        for (size_t r = 0; r < c; ++r) {
            const double mean = 0.5 * (A[r + n * c] + A[c + n * r]);
            A[r + n * c] = mean;
            A[c + n * r] = mean;
        }
    }
    for (size_t i = 0; i < n * n; ++i) finite = finite && std::isfinite(A[i]);
    return finite;
}

void fill(double* values, size_t count, double value)
{
    for (size_t i = 0; i < count; ++i) values[i] = value;
}

}  // namespace

bool minimumNormSolve(double* A, int32_t n, int32_t P, double* rhs, double* spectrum, double* scratch)
{
    const size_t size = size_t(n);
    const size_t points = size_t(P);
    const size_t block = 3 * points;
    if (!symmetrise(A, size)) {
        fill(spectrum, size, notANumber);
        fill(rhs, block * (size / 3), notANumber);
        return true;
    }

    try {
        // The solver's matrices are allocated here, once per call (Eigen's
        // heap; a failure there is std::bad_alloc).
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(Eigen::Map<const Eigen::MatrixXd>(A, n, n));
        if (solver.info() != Eigen::Success) {
            fill(spectrum, size, notANumber);
            fill(rhs, block * (size / 3), notANumber);
            return true;
        }
        const double* lambda = solver.eigenvalues().data();  // ascending
        const double* V = solver.eigenvectors().data();      // column i belongs to lambda[i]
        for (size_t i = 0; i < size; ++i) spectrum[i] = lambda[i];

        // The kept eigenvalues are those above tau: a tail [first, n) of the
        // ascending spectrum, empty when lambda_max <= 0.
        const double largest = lambda[size - 1];
        const double tau = minimumNormRelativeThreshold * largest;
        size_t first = size;
        if (largest > 0.0 && std::isfinite(largest)) {
            while (first > 0 && lambda[first - 1] > tau) --first;
        }

        double* b = scratch;
        double* c = scratch + size;
        for (size_t p = 0; p < points; ++p) {
            bool finite = true;
            for (size_t i = 0; i < size; ++i) {
                b[i] = rhs[(i / 3) * block + 3 * p + i % 3];
                finite = finite && std::isfinite(b[i]);
            }
            if (!finite) {
                for (size_t i = 0; i < size; ++i) rhs[(i / 3) * block + 3 * p + i % 3] = notANumber;
                continue;
            }
            // c = diag(1/lambda) V' b over the kept directions, then x = V c;
            // every sum in ascending index order.
            for (size_t i = first; i < size; ++i) {
                const double* v = V + size * i;
                double dot = 0.0;
                for (size_t j = 0; j < size; ++j) dot += v[j] * b[j];
                c[i] = dot / lambda[i];
            }
            for (size_t j = 0; j < size; ++j) {
                double x = 0.0;
                for (size_t i = first; i < size; ++i) x += V[j + size * i] * c[i];
                rhs[(j / 3) * block + 3 * p + j % 3] = x;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
