// The stop rule's estimate of how far a stage still is from its fixed point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/fit/stageWork.h"

// What a stage waits for. A stage on the way to K only prepares the next
// one's start, and ends when its fit settles: the RMS. The stage at K ends
// when its shapes settle, seen from their cameras, which is what a
// reconstruction's errors measure and what the RMS can leave unsettled
// (depth that the fit barely sees, still on its way).
enum class StopRule { fit, shapes };

// Called after the stage's count-th step (plain) or cycle (accelerated),
// count from 1, with state and rms where it then is. fit: every count, the
// estimated distance of the RMS values (stage->values, rms appended) to
// their limit over windows of fitWindow counts (distanceToFixedPoint),
// relative to the RMS (at least 1e-8). shapes: every shapeWindow counts,
// checkShapes, of the shapes as they will be returned: without their depth
// along the viewing directions when the cameras do not determine it
// (modeDepthDetermination below weakMotionLimit, from the step's
// coeffMoments) and dropDepth says it is dropped then. *checked <- whether
// an estimate was made now, *distance <- it (left alone otherwise). false
// when the memory runs out.
bool stopEstimate(StopRule rule, const PathData& data, const PathState& state, const double* coeffMoments,
                  bool dropDepth, double rms, int32_t count, size_t fitWindow, int32_t shapeWindow, StageWork* stage,
                  double* distance, bool* checked);
