// One sign per frame for camera rows known only up to sign.
#pragma once
#include <cstdint>

// rows is 2F x 3 (frame f in rows 2f and 2f + 1, column-major), centred the
// centred tracks, 2 x P x F. Flipping a frame's rows flips its
// back-projection R_f' W_f, so the signs that make the back-projections
// agree best are those of the leading right singular vector of their
// 3P x F matrix (fixColumnSigns; a zero entry counts as +). They are then
// refined, at most 20 rounds: each frame takes the sign under which the
// least-squares mean shape explains it better (rigidMeanShape's fit), until
// no sign changes. rows <- the signed rows; meanShape (3 x P) <- the mean
// shape under them. False when the working memory cannot be had.
bool resolveSigns(double* rows, const double* centred, int32_t P, int32_t F, double* meanShape);
