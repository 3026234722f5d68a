// Every frame's shape under the coefficients' posterior means.
#pragma once

#include <cstdint>

// basis 3 x P x (K + 1), coeffMeans K x F; shapes (3 x P x F) <- H0 +
// sum_k E[z_fk] Hk for every frame (the modes' sum, in order, then H0).
void expectedShapes(const double* basis, const double* coeffMeans, int32_t P, int32_t F, int32_t K, double* shapes);
