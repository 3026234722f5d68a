// The motion factor of the tracks' thin SVD, the factorization starts' first step.
#pragma once
#include <cstdint>

// tracks is 2F x P (frame f in rows 2f and 2f + 1). motion (2F x n,
// column-major, n at most min(2F, P)) <- U_n D_n^(1/2) of the thin SVD
// tracks = U D V', the left singular vectors' signs by fixColumnSigns. The
// SVD is leftSingularVectors': with P >= 2F no copy of the tracks is made.
// False when the working memory cannot be had.
bool trackMotion(const double* tracks, int32_t P, int32_t F, int32_t n, double* motion);
