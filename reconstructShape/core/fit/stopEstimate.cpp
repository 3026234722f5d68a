#include "reconstructShape/core/fit/stopEstimate.h"

#include <new>

#include "reconstructShape/core/fit/distanceToFixedPoint.h"
#include "reconstructShape/core/frame/modeDepthDetermination.h"
#include "reconstructShape/core/numerics/octaveMinMax.h"
#include "reconstructShape/core/report/reconstructionWarnings.h"
#include "reconstructShape/core/fit/shapeCheckpoint.h"

bool stopEstimate(StopRule rule, const PathData& data, const PathState& state, const double* coeffMoments,
                  bool dropDepth, double rms, int32_t count, size_t fitWindow, int32_t shapeWindow, StageWork* stage,
                  double* distance, bool* checked)
{
    *checked = false;
    if (rule == StopRule::shapes) {
        if (count % shapeWindow != 0) return true;
        int32_t rows = 3;
        if (dropDepth) {
            try {
                const double determination = modeDepthDetermination(
                    state.cameraRows.data(), state.coeffMeans.data(), coeffMoments, data.F, state.modes, &stage->depth);
                if (determination < weakMotionLimit) rows = 2;
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        *distance = checkShapes(state, data.P, data.F, rows, &stage->checkpoint);
        *checked = true;
        return true;
    }
    std::vector<double>& values = stage->values;
    try {
        values.push_back(rms);
    } catch (const std::bad_alloc&) {
        return false;
    }
    *distance = distanceToFixedPoint(values.data(), values.size(), fitWindow, data.rmsRounding) /
                maxIgnoringNaN(rms, data.rmsFloor);
    *checked = true;
    return true;
}
