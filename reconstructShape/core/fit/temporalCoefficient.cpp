#include "reconstructShape/core/fit/step.h"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <cstddef>

namespace {

// At most a cubic: the companion matrix is at most 3 x 3 and lives on the stack.
using Companion = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 3, 3>;

// roots[0..*count-1] <- the real roots (imaginary part below 1e-12) of
// c[0] x^3 + c[1] x^2 + c[2] x + c[3]: leading zero coefficients dropped,
// the eigenvalues of the companion matrix of what remains, then one zero
// root for each trailing zero coefficient. No roots when a coefficient is
// not finite or all are zero.
void realRoots(const double* c, double* roots, int* count)
{
    *count = 0;
    double largest = 0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(c[i])) return;
        largest = std::fmax(largest, std::fabs(c[i]));
    }
    if (largest == 0) return;
    int first = -1, last = -1;
    for (int i = 0; i < 4; ++i) {
        if (c[i] / largest != 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    const int degree = last - first;
    if (degree > 0) {
        Companion A = Companion::Zero(degree, degree);
        for (int j = 0; j < degree; ++j) A(0, j) = -c[first + 1 + j] / c[first];
        for (int j = 1; j < degree; ++j) A(j, j - 1) = 1;
        Eigen::EigenSolver<Companion> solver(A, false);
        if (solver.info() == Eigen::Success) {
            for (int j = 0; j < degree; ++j) {
                const std::complex<double> root = solver.eigenvalues()(j);
                if (std::fabs(root.imag()) < 1e-12) roots[(*count)++] = root.real();
            }
        }
    }
    for (int i = last; i < 3; ++i) roots[(*count)++] = 0;
}

}  // namespace

double temporalCoefficient(const double* coeffMoments, const double* lagMoments, int32_t K, int32_t F)
{
    const double limit = 0.9999;
    const size_t rows = static_cast<size_t>(F) * static_cast<size_t>(K);
    double S00 = 0, S11 = 0;
    for (int32_t f = 0; f < F; ++f) {
        double trace = 0;
        for (int32_t k = 0; k < K; ++k) {
            const size_t row = static_cast<size_t>(f) * K + k;
            trace += coeffMoments[row + static_cast<size_t>(k) * rows];
        }
        if (f < F - 1) S00 += trace;
        if (f > 0) S11 += trace;
    }
    double S10 = 0;
    for (int32_t k = 0; k < K; ++k) S10 += lagMoments[static_cast<size_t>(k) * K + k];
    const double n = static_cast<double>(F - 1) * K;

    const double cubic[4] = {n, -S10, -(n - S00 - S11), -S10};
    double candidates[5];
    int rootCount = 0;
    realRoots(cubic, candidates + 1, &rootCount);
    candidates[0] = 0;
    for (int j = 1; j <= rootCount; ++j) candidates[j] = std::fmin(std::fmax(candidates[j], 0.0), limit);
    candidates[rootCount + 1] = limit;

    // The first largest objective, NaN never winning.
    double best = 0, bestValue = 0;
    bool found = false;
    for (int j = 0; j <= rootCount + 1; ++j) {
        const double c = candidates[j];
        const double c2 = c * c;
        const double value = -(n / 2) * std::log(1 - c2) - (S11 - (2 * c) * S10 + c2 * S00) / (2 * (1 - c2));
        if (std::isnan(value)) continue;
        if (!found || value > bestValue) {
            best = c;
            bestValue = value;
            found = true;
        }
    }
    return best;
}
