// The rotations and the mean shape the iteration starts from.
#pragma once
#include <cstdint>
#include "reconstructShape/core/reconstruction.h"

enum class StartKind { nonrigid, rigid, given };

// tracks is the centred, scaled tracks stacked 2F x P (frame f in rows 2f
// and 2f + 1, column-major), centred the same values as 2 x P x F.
// With givenQ (4 x F, any non-zero length) the rotations are those, made
// unit; otherwise the non-rigid factorization at basisShapes basis shapes
// (mode nonrigid, or automatic with K > 0, when basisShapes > 1), falling
// back to the rigid factorization when it fails (non-finite rows or a mean
// corrective cost not below 0.5); the rows are repaired and their signs
// resolved. Q (4 x F) <- unit quaternions, cameraRows (2F x 3, frame f's
// rows in rows f and F + f) <- their camera rows, meanShape (3 x P) <- the
// least-squares mean shape under them, kind and cost (NaN unless the
// non-rigid start was kept) <- what was used. seed is a whole number >= 0.
// False when the working memory cannot be had.
bool startRotations(const double* tracks, const double* centred, int32_t P, int32_t F, int32_t K,
                    int32_t basisShapes, StartMode mode, int32_t starts, double seed, const double* givenQ,
                    double* Q, double* cameraRows, double* meanShape, StartKind* kind, double* cost);
