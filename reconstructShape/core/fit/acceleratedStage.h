// One stage's iteration, extrapolated by squared iterative acceleration.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/iterateStage.h"

// A cycle starts at theta0; stride = 8 plain steps give theta1 and 8 more
// theta2 (both with quaternion signs matched to theta1's state). With
// r = theta1 - theta0 and v = theta2 - theta1 - r, and alpha = -|r| / |v|
// (norms over the basis, quaternions and translations) clamped to
// [-stepLimit, -1] (-1 when |v| = 0 or the ratio is not finite), the state
// at theta0 - 2 alpha r + alpha^2 v takes one stabilising step (counted and
// reported like any), kept when its RMS is finite and no worse than
// theta2's, the step limit then growing fourfold if alpha was at the limit;
// rejected, the cycle ends at theta2 and the limit shrinks fourfold (at
// least 1). With alpha = -1 at the limit the limit grows too. The limit
// starts at 1. The stop rule counts cycles: the fit rule reads windows of
// one cycle and checks after each, the shapes rule checks every 3 cycles
// (about 50 steps: over fewer, an accepted extrapolation's jump hides the
// contraction it reads); each estimate is written into the last history
// row. Arguments and results as iterateStage's.
ReconstructionStatus acceleratedStage(const FitProblem& problem, PathState* state, FitWork* work, StageRun* run);
