// Camera rows of every frame from a factorization into several basis shapes.
#pragma once
#include <cstdint>

// tracks is 2F x P, centred per frame (frame f in rows 2f and 2f + 1). With
// n = 3 shapes, a thin SVD gives motion = U_n D_n^(1/2) (2F x n, scaled to
// unit mean frame norm), true up to an invertible G; one column triple g of
// G makes every frame's motion_f g a scaled pair of orthonormal rows. g is
// found by minimizeBfgs on correctiveCost (at most 400 steps, tolerance
// 1e-9) from `starts` starts drawn by standardNormals(9 shapes starts, seed)
// (start s: values 9 shapes s onwards, n x 3 column-major), the lowest value
// kept (the first of equal ones). rows (2F x 3, the same layout) <- the
// nearest orthonormal pairs to motion g; *value <- the lowest mean cost, in
// [0, 1]. With no start (starts < 1) rows are NaN and *value is Inf. The
// left singular vectors follow fixColumnSigns; n is capped at the number of
// singular values. False when the working memory cannot be had.
bool nonrigidStart(const double* tracks, int32_t P, int32_t F, int32_t shapes, int32_t starts, double seed,
                   double* rows, double* value);
