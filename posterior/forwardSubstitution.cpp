#include "posterior/forwardSubstitution.h"

#include <cstddef>

void forwardSubstitutionColumns(const double* lower, int32_t K, double* b, int32_t columns)
{
    const std::ptrdiff_t n = K;
    const std::ptrdiff_t count = columns;
    // Row j of every column before row j + 1 of any: each column's own
    // operations are those it would get alone, in their order, and the columns'
    // independent divisions and updates overlap.
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        const double* column = lower + n * j;
        for (std::ptrdiff_t c = 0; c < count; ++c) {
            double* x = b + n * c;
            if (x[j] == 0.0) continue;
            x[j] /= column[j];
            const double xj = x[j];
            for (std::ptrdiff_t i = j + 1; i < n; ++i) x[i] -= xj * column[i];
        }
    }
}

void forwardSubstitution(const double* lower, int32_t K, double* x) { forwardSubstitutionColumns(lower, K, x, 1); }
