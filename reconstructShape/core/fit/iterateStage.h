// One stage of the path: the alternating iteration at one mode count, run
// to its fixed point.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/core/fit/reportIteration.h"
#include "reconstructShape/core/fit/stageWork.h"
#include "reconstructShape/core/fit/stepWork.h"
#include "reconstructShape/core/fit/stopEstimate.h"

// Alternating steps at state->modes modes (accelerated with
// options.acceleration, see acceleratedStage.h) until the stop rule's
// estimated relative distance to their fixed point (stopEstimate) is below
// options.tolerance at three checks in a row, or options.maxIterations
// steps. Without acceleration the fit rule reads windows of 10 steps and
// checks after every step, the shapes rule checks every 50 steps. Every
// step is reported (report.history grows by a row; its display number is
// done + the stage's count). *iterations <- the stage's steps, *converged
// <- whether it stopped at its fixed point. ok, outOfMemory or interrupted.
ReconstructionStatus iterateStage(const PathData& data, const ReconstructionOptions& options,
                                  StopRule rule, const IterationReport& report, int32_t done, PathState* state,
                                  StepWork* step, StageWork* stage, ReconstructionTiming* timing, int32_t* iterations,
                                  bool* converged);
