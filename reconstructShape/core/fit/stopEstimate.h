// The stop rule's estimate of how far a stage still is from its fixed point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstructShape/core/fit/fitProblem.h"

// Called after the stage's count-th step (plain) or cycle (accelerated),
// count from 1, with state and rms where it then is; stage->stop holds the
// rule and its windows. fit: every count, the estimated distance of the RMS
// values (stage->values, rms appended) to their limit over windows of
// fitWindow counts (distanceToFixedPoint), relative to the RMS (at least
// 1e-8). shapes: every shapeWindow counts, checkShapes, of the shapes as
// they will be returned: without their depth along the viewing directions
// when the cameras do not determine it (modeDepthDetermination below
// weakMotionLimit, from the step's coeffMoments) and the options drop
// depth then. stage->stop.checked <- whether an estimate was made now,
// stage->stop.distance <- it (left alone otherwise). false when the memory
// runs out.
bool stopEstimate(const FitProblem& problem, const PathState& state, const double* coeffMoments, double rms,
                  int32_t count, StageWork* stage);
