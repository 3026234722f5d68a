#include "posterior/choleskySystem.h"

#include <cmath>
#include <cstddef>

void choleskyFactor(double* a, int32_t K)
{
    const std::ptrdiff_t n = K;
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        double* column = a + n * j;
        // l_jj = sqrt(a_jj - sum_{m<j} l_jm^2)
        double diagonal = column[j];
        for (std::ptrdiff_t m = 0; m < j; ++m) diagonal -= a[j + n * m] * a[j + n * m];
        diagonal = std::sqrt(diagonal);
        column[j] = diagonal;
        // l_ij = (a_ij - sum_{m<j} l_im l_jm) / l_jj for i > j
        for (std::ptrdiff_t m = 0; m < j; ++m) {
            const double ljm = a[j + n * m];
            const double* lm = a + n * m;
            for (std::ptrdiff_t i = j + 1; i < n; ++i) column[i] -= lm[i] * ljm;
        }
        for (std::ptrdiff_t i = j + 1; i < n; ++i) column[i] /= diagonal;
    }
}

void choleskySolve(const double* factor, int32_t K, double* x)
{
    const std::ptrdiff_t n = K;
    // Forward substitution, L y = x: y_i = (x_i - sum_{m<i} l_im y_m) / l_ii, column by column.
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        const double* column = factor + n * j;
        x[j] /= column[j];
        for (std::ptrdiff_t i = j + 1; i < n; ++i) x[i] -= column[i] * x[j];
    }
    // Back substitution, L' x = y: x_j = (y_j - sum_{i>j} l_ij x_i) / l_jj.
    for (std::ptrdiff_t j = n - 1; j >= 0; --j) {
        const double* column = factor + n * j;
        double sum = x[j];
        for (std::ptrdiff_t i = j + 1; i < n; ++i) sum -= column[i] * x[i];
        x[j] = sum / column[j];
    }
}

void choleskyInverse(double* factor, int32_t K, double* inverse)
{
    const std::ptrdiff_t n = K;
    // X = inv(L), lower, column by column: x_jj = 1 / l_jj, then
    // x_ij = -(sum_{j<=m<i} l_im x_mj) / l_ii for i > j. Column j of X needs
    // only the columns of L right of j and its own entries above i, so it
    // overwrites column j of L once those are read: l_ij (i > j) is read
    // only for column j itself, before its x_ij is stored.
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        double* column = factor + n * j;
        const double ljj = column[j];
        column[j] = 1.0 / ljj;
        for (std::ptrdiff_t i = j + 1; i < n; ++i) {
            // sum over m = j..i-1 of l_im x_mj: l_ij for m = j is still in column j at row i.
            double sum = column[i] * column[j];
            for (std::ptrdiff_t m = j + 1; m < i; ++m) sum += factor[i + n * m] * column[m];
            column[i] = -sum / factor[i + n * i];
        }
    }
    // inverse_kl = sum_{m >= max(k, l)} x_mk x_ml, the lower half formed and mirrored.
    for (std::ptrdiff_t l = 0; l < n; ++l) {
        for (std::ptrdiff_t k = l; k < n; ++k) {
            double sum = 0.0;
            for (std::ptrdiff_t m = k; m < n; ++m) sum += factor[m + n * k] * factor[m + n * l];
            inverse[k + n * l] = sum;
            inverse[l + n * k] = sum;
        }
    }
}
