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
