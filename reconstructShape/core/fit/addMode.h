// One more mode for the next stage.
#pragma once

#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/fit/stepWork.h"

// The leading right singular vector of the back-projection (F x 3P: row f
// holds R_f' applied to frame f's residual, point p's three values at
// 3p..3p+2) of what the current shapes (the basis under state->coeffMeans)
// leave unexplained of the points completed by the frame-by-frame
// posterior, times its singular value over sqrt(F), centred over the
// points, becomes mode modes + 1; its coefficient means start at 0. The
// singular vector's sign is fixed so that its largest-magnitude entry (the
// first of equal ones) is positive. Needs room for one more mode in state;
// work->frameShapes holds the back-projection. False when working memory
// cannot be had.
bool addMode(const PathData& data, PathState* state, StepWork* work);
