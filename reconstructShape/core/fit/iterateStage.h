// One stage of the path: the alternating iteration at one mode count, run
// to its fixed point.
#pragma once

#include "reconstructShape/core/fit/fitProblem.h"
#include "reconstructShape/core/fit/stopEstimate.h"

// Alternating steps at state->modes modes (accelerated with
// options.acceleration, see acceleratedStage.h) until the stop rule
// run->rule's estimated relative distance to their fixed point
// (stopEstimate) is below options.tolerance at three checks in a row, or
// options.maxIterations steps. Without acceleration the fit rule reads
// windows of 10 steps and checks after every step, the shapes rule checks
// every 50 steps. Every step is reported (report.history grows by a row;
// its display number is run->done + the stage's count). run->iterations
// <- the stage's steps, run->converged <- whether it stopped at its fixed
// point. ok, outOfMemory or interrupted.
ReconstructionStatus iterateStage(const FitProblem& problem, PathState* state, FitWork* work, StageRun* run);
