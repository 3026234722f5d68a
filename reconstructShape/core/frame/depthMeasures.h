// How well the cameras determine depth, and how much depth the shapes hold.
#pragma once

#include <cstdint>

// With lambda ascending the eigenvalues of the mean R_f' R_f over the
// frames (cameraRows 2F x 3): *determination <- max(lambda_1, 0) /
// lambda_3, the spread of the viewing directions; *excess <- max(lambda_1,
// 0) sum ||S_f - mean_p S_f||^2 / max(sum ||R_f (S_f - mean_p S_f)||^2,
// smallest normal double), which is at most 1 for any rigid shape (for
// which sum_f ||R_f S||^2 >= F lambda_1 ||S||^2). shapes is 3 x P x F;
// centred (3 x P) and seen (2 x P) are one frame's scratch.
void depthMeasures(const double* cameraRows, const double* shapes, int32_t P, int32_t F, double* centred, double* seen,
                   double* determination, double* excess);
