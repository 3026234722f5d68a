/*
 * Makes one of two convergence estimates, by the stop rule: a comparison of the current shapes
 * with the stage's checkpoint, or an extrapolation of the RMS history. The flag checked is cleared
 * first and set only after distance is written, so distance is fresh only when checked is true.
 */
#include "reconstructShape/core/fit/stage.h"

#include <new>

#include "reconstructShape/core/frame/frame.h"
#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/report/report.h"
#include "reconstructShape/core/fit/fitState.h"

bool stopEstimate(const FitProblem& problem, const PathState& state, const double* coeffMoments, double rms,
                  int32_t count, StageWork* stage)
{
    const PathData& data = problem.data;
    StopCheck& stop = stage->stop;
    stop.checked = false;
    if (stop.rule == StopRule::shapes) {
        // With a shapeWindow of 10, counts 10, 20 and 30 go on; the others return true with
        // checked still false, since true only means that memory did not run out.
        if (count % stop.shapeWindow != 0) return true;
        int32_t rows = 3;
        if (problem.options->zeroUndeterminedDepth) {
            try {
                const double determination = modeDepthDetermination(
                    state.cameraRows.data(), state.coeffMeans.data(), coeffMoments, data.F, state.modes, &stage->depth);
                // A NaN determination fails this comparison and keeps all three rows.
                if (determination < weakMotionLimit) rows = 2;
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        stop.distance = checkShapes(state, data.P, data.F, rows, &stage->checkpoint);
        stop.checked = true;
        return true;
    }
    std::vector<double>& values = stage->values;
    try {
        // The history grows by one value per call, so the rule needs exactly one call per count.
        values.push_back(rms);
    } catch (const std::bad_alloc&) {
        return false;
    }
    stop.distance = distanceToFixedPoint(values.data(), values.size(), stop.fitWindow, data.rmsRounding) /
                    maxIgnoringNaN(rms, data.rmsFloor);
    stop.checked = true;
    return true;
}
