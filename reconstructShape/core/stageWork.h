// The working memory of one stage's iteration beyond the step's own,
// allocated once per path.
#pragma once

#include <cstdint>
#include <vector>
#include "reconstructShape/core/pathState.h"

struct StageWork {
    PathState candidate1, candidate2;  // the states after stride and 2 stride plain iterations
    PathState extrapolated;            // the extrapolated state, then its stabilising iteration
    std::vector<double> theta0, theta1, theta2, r, v, theta;  // stageParameters' layout, for K modes
    std::vector<double> values;  // the RMS the stop rule reads; grows, reserved for a few thousand
};

// Sizes everything for P points, F frames and K modes; false when the memory
// cannot be had.
bool allocateStageWork(int32_t P, int32_t F, int32_t K, int32_t maxIterations, StageWork* work);
