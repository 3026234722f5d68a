// The working memory of one stage's iteration beyond the step's own,
// allocated once per path.
#pragma once

#include <cstdint>
#include <vector>
#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/frame/modeDepthDetermination.h"
#include "reconstructShape/core/fit/shapeCheckpoint.h"

struct StageWork {
    PathState candidate1;    // the state after stride plain iterations (after 2 stride it is the state's own)
    PathState extrapolated;  // the extrapolated state, then its stabilising iteration
    // stageParameters' layout, for K modes: theta0, theta1 and theta2, then
    // in their places the extrapolated theta, r and v.
    std::vector<double> theta0, theta1, theta2;
    std::vector<double> values;  // the RMS the fit rule reads; grows, reserved for a few thousand
    ShapeCheckpoint checkpoint;  // the shapes rule's last check
    DepthWork depth;             // sized for K
};

// Sizes everything for P points, F frames and K modes; false when the memory
// cannot be had.
bool allocateStageWork(int32_t P, int32_t F, int32_t K, int32_t maxIterations, StageWork* work);
