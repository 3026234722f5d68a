// One frame's projection and its information computed one scalar at a time,
// in the order the compiled kernels must keep (their lanes and shared loads
// change no operation): the reference that frameProjectionIdentityTest
// compares them with, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scalarFrame {

std::ptrdiff_t projectFrame(const double* w, const double* camera, const double* basis, const double* translation,
                            int32_t P, int32_t K, double* projected, double* residual);
void frameInformation(const double* projected, const double* residual, double noiseVariance, int32_t P, int32_t K,
                      double* gram, double* information);
double subtractPrediction(const double* projected, double* residual, const double* mean, int32_t P, int32_t K);
void depthInformation(const double* projected, const double* residual, int32_t P, int32_t K, double* gram,
                      double* information);

}  // namespace scalarFrame
