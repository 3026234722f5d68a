#include "rotation/sweepFrames.h"

#include "rotation/descendFrame.h"

void sweepFrames(const double* imageEnergy, const double* shapeScatter, const double* crossScatter, int32_t F,
                 double* quats, double* costs, const DescentScratch& scratch)
{
    // A negative cost marks a frame with no recorded cost.
    for (int32_t f = 0; f < F; ++f) costs[f] = -1.0;

    // Descent of frame i from the quaternion of frame start, on frame i's own moments.
    auto descend = [&](int32_t i, int32_t start) {
        descendFrame(imageEnergy[i], shapeScatter + 9 * static_cast<int64_t>(i),
                     crossScatter + 6 * static_cast<int64_t>(i), costs, quats, i, start, scratch.projRows,
                     scratch.projRowsJac, scratch.projGram, scratch.projGramJac, scratch.trialQuat,
                     scratch.gradient);
    };

    // First pass: every frame from its own start.
    for (int32_t i = 0; i < F; ++i) descend(i, i);
    // Five cycles: forward from each predecessor, backward from each successor.
    for (int cycle = 0; cycle < 5; ++cycle) {
        if (F > 1) {
            for (int32_t i = 1; i <= F - 1; ++i) descend(i, i - 1);
            for (int32_t i = F - 2; i >= 0; --i) descend(i, i + 1);
        }
    }
}
