#include "posterior/forwardSubstitution.h"

#include <cstddef>

void forwardSubstitution(const double* lower, int32_t K, double* x)
{
    const std::ptrdiff_t n = K;
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        if (x[j] == 0.0) continue;
        const double* column = lower + n * j;
        x[j] /= column[j];
        const double xj = x[j];
        for (std::ptrdiff_t i = j + 1; i < n; ++i) x[i] -= xj * column[i];
    }
}

void forwardSubstitutionColumns(const double* lower, int32_t K, double* b, int32_t columns)
{
    const std::ptrdiff_t n = K;
    const std::ptrdiff_t count = columns;
    // Row j of every column before row j + 1 of any: each column's own
    // operations stay forwardSubstitution's, in its order, and the columns'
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
