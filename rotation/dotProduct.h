// The module's dot product of two double arrays.
//
// Defined here, inline, so that the cost functions' dot products of fixed
// length (6 and 9) unroll into straight-line code in their callers.
#pragma once

#include <cstdint>

// sum_{j=0}^{k-1} x[j]*y[j], added in index order into one running sum from 0; 0 when k <= 0.
inline double dotProduct(const double* x, const double* y, int32_t k)
{
    double sum = 0.0;
    int32_t j = 0;
    // Four products per pass while four pairs remain; they still enter the
    // running sum one at a time, in index order.
    for (; k - j >= 4; j += 4) {
        const double p0 = x[j] * y[j];
        const double p1 = x[j + 1] * y[j + 1];
        const double p2 = x[j + 2] * y[j + 2];
        const double p3 = x[j + 3] * y[j + 3];
        sum += p0;
        sum += p1;
        sum += p2;
        sum += p3;
    }
    // The remaining pairs, one at a time.
    for (; j < k; ++j) {
        sum += x[j] * y[j];
    }
    return sum;
}
