// The stop rule: how far the shapes, seen from their cameras, still are
// from the iteration's fixed point.
#pragma once

#include <cstdint>
#include <vector>

#include "reconstructShape/core/fit/pathState.h"

// What the last check saw: the state's cameras, basis and coefficients
// (which make its shapes), and the relative change since the check before.
struct ShapeCheckpoint {
    std::vector<double> cameraRows;  // 2F x 3
    std::vector<double> basis;       // 3 x P x (modes + 1)
    std::vector<double> coeffMeans;  // modes x F
    bool held = false;               // a state is held
    double lastChange = 0;           // valid once two checks are made
    bool haveChange = false;
    int32_t rows = 3;                // the rows of C_f that lastChange counts
};

// Sizes the checkpoint for K modes; false when the memory cannot be had.
bool allocateShapeCheckpoint(int32_t P, int32_t F, int32_t K, ShapeCheckpoint* checkpoint);

// Forgets what the checkpoint saw (a new stage starts).
void clearShapeCheckpoint(ShapeCheckpoint* checkpoint);

// One check, made every window of equally many iterations: D2, the change of
// the shapes in camera coordinates since the last check relative to their
// size now, and D1, the same one check earlier, give the estimated relative
// distance to the fixed point, remainingChange(D1, D2) (Inf until two
// changes are known). The state then becomes the checkpoint's. Whole-solution
// turns and mixes of the modes, which change no projection and no error
// measure, do not count as change. rows: 3, or 2 to count only what the
// cameras see (when depth along their viewing directions is to be dropped);
// a change of rows starts the estimate afresh.
double checkShapes(const PathState& state, int32_t P, int32_t F, int32_t rows, ShapeCheckpoint* checkpoint);
