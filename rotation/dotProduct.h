// The module's dot product of two double arrays.
#pragma once

#include <cstdint>

// sum_{j=0}^{k-1} x[j]*y[j], added in index order into one running sum from 0; 0 when k <= 0.
double dotProduct(const double* x, const double* y, int32_t k);
