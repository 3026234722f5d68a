// Camera rows of every frame from the rigid (rank-3) factorization.
#pragma once
#include <cstdint>

// tracks is 2F x P, centred per frame (frame f in rows 2f and 2f + 1). A
// thin SVD gives motion = U_3 D_3^(1/2) (2F x 3, zero columns beyond the
// rank), true up to an invertible G; the metric upgrade takes the symmetric
// L = G G' that makes every frame's two rows orthonormal in the
// least-squares sense (pinv of the linear system in L's six entries), clamps
// L's eigenvalues at 1e-6 of the largest magnitude, and the rows
// motion E diag(sqrt(lambda)) are made exactly orthonormal per frame.
// rows (2F x 3, the same layout) <- those rows. Singular vectors and
// eigenvectors follow fixColumnSigns. False when the working memory cannot
// be had.
bool rigidStart(const double* tracks, int32_t P, int32_t F, double* rows);
