/*
 * Builds each frame's shape independently, as the mean shape plus the modes weighted by that
 * frame's coefficient means.
 */
#include "reconstructShape/core/fit/fit.h"

#include <cstddef>

void expectedShapes(const double* basis, const double* coeffMeans, int32_t P, int32_t F, int32_t K, double* shapes)
{
    const size_t values = 3 * static_cast<size_t>(P);
    for (int32_t f = 0; f < F; ++f) {
        double* shape = shapes + values * f;
        const double* z = coeffMeans + static_cast<size_t>(K) * f;
        for (size_t i = 0; i < values; ++i) {
            // Without modes every frame gets the mean shape and coeffMeans is not read.
            if (K == 0) {
                shape[i] = basis[i];
                continue;
            }
            // The modes' sum first, then the mean shape, as H0 + B z.
            double sum = 0;
            // Floating-point sums depend on their order, so adding H0 earlier could change the
            // last bits.
            for (int32_t k = 0; k < K; ++k) sum += basis[i + values * (k + 1)] * z[k];
            shape[i] = basis[i] + sum;
        }
    }
}
