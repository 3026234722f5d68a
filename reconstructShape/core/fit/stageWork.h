// The working memory of one stage's iteration beyond the step's own,
// allocated once per path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>
#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/frame/modeDepthDetermination.h"
#include "reconstructShape/core/fit/shapeCheckpoint.h"

// What a stage waits for. A stage on the way to K only prepares the next
// one's start, and ends when its fit settles: the RMS. The stage at K ends
// when its shapes settle, seen from their cameras, which is what a
// reconstruction's errors measure and what the RMS can leave unsettled
// (depth that the fit barely sees, still on its way).
enum class StopRule { fit, shapes };

// A stage's stop rule, how often it is read, and its last estimate.
struct StopCheck {
    StopRule rule = StopRule::fit;
    size_t fitWindow = 10;     // the fit rule reads windows of this many counts
    int32_t shapeWindow = 50;  // the shapes rule checks every this many counts
    double distance = std::numeric_limits<double>::infinity();  // the last estimate
    bool checked = false;      // whether the last call made an estimate
};

struct StageWork {
    PathState candidate1;    // the state after stride plain iterations (after 2 stride it is the state's own)
    PathState extrapolated;  // the extrapolated state, then its stabilising iteration
    // stageParameters' layout, for K modes: theta0, theta1 and theta2, then
    // in their places the extrapolated theta, r and v.
    std::vector<double> theta0, theta1, theta2;
    std::vector<double> values;  // the RMS the fit rule reads; grows, reserved for a few thousand
    ShapeCheckpoint checkpoint;  // the shapes rule's last check
    DepthWork depth;             // sized for K
    StopCheck stop;              // the stage's stop rule, set as it starts
};

// Sizes everything for P points, F frames and K modes; false when the memory
// cannot be had.
bool allocateStageWork(int32_t P, int32_t F, int32_t K, int32_t maxIterations, StageWork* work);
