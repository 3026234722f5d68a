// The rotations and the mean shape the iteration starts from.
#pragma once
#include <cstdint>
#include "reconstructShape/core/reconstruction.h"

enum class StartKind { nonrigid, rigid, given };

// What the start is made from. tracks is the centred, scaled tracks stacked
// 2F x P (frame f in rows 2f and 2f + 1, column-major), centred the same
// values as 2 x P x F.
struct StartTask {
    const double* tracks = nullptr;
    const double* centred = nullptr;
    const double* givenQ = nullptr;  // 4 x F starting rotations, or nullptr
    int32_t P = 0;
    int32_t F = 0;
    int32_t K = 0;
    int32_t basisShapes = 0;  // of the non-rigid factorization
    StartMode mode = StartMode::automatic;
    int32_t starts = 10;  // random starts of its minimiser
    double seed = 1;      // whole number >= 0
};

// Where the start goes: the caller's arrays, and how it was found.
struct StartResult {
    double* Q = nullptr;           // 4 x F
    double* cameraRows = nullptr;  // 2F x 3
    double* meanShape = nullptr;   // 3 x P
    StartKind kind = StartKind::rigid;
    double cost = 0;
};

// With givenQ (4 x F, any non-zero length) the rotations are those, made
// unit; otherwise the non-rigid factorization at basisShapes basis shapes
// (mode nonrigid, or automatic with K > 0, when basisShapes > 1), falling
// back to the rigid factorization when it fails (non-finite rows or a mean
// corrective cost not below 0.5); the rows are repaired and their signs
// resolved. Q (4 x F) <- unit quaternions, cameraRows (2F x 3, frame f's
// rows in rows f and F + f) <- their camera rows, meanShape (3 x P) <- the
// least-squares mean shape under them, kind and cost (NaN unless the
// non-rigid start was kept) <- what was used. False when the working memory
// cannot be had.
bool startRotations(const StartTask& task, StartResult* start);
