#include "rotation/descendFrame.h"

#include <cmath>

#include "rotation/blas.h"
#include "rotation/frameCost.h"

namespace {

constexpr double initialStep = 1.0;
constexpr double stepFactor = 0.5;
constexpr int32_t maxTrials = 20;
constexpr int32_t maxIterations = 40;
// The squared-gradient bound is the double product 1e-8 * 1e-8, one unit in
// the last place above the double nearest to 1e-16.
constexpr double gradientBound = 1e-8 * 1e-8;
static_assert(gradientBound == 1.0000000000000001e-16, "gradient bound is the double product 1e-8 * 1e-8");
constexpr double costBound = 1e-8;
constexpr double minDecrease = 0.001;

}  // namespace

void descendFrame(double imageEnergy, const double* shapeScatter, const double* crossScatter, double* cost,
                  double* quats, int32_t i, int32_t start, double* projRows, double* projRowsJac, double* projGram,
                  double* projGramJac, double* trialQuat, double* gradient)
{
    double* q = quats + 4 * static_cast<int64_t>(i);
    const double* startQuat = quats + 4 * static_cast<int64_t>(start);
    // Start from the start index's quaternion (no change when start == i).
    for (int k = 0; k < 4; ++k) q[k] = startQuat[k];

    const blasInt four = 4;
    const blasInt unit = 1;
    double step = initialStep;
    int32_t iteration = 0;
    double d;  // cost of the quaternion left in q, as last evaluated
    for (;;) {
        // Cost and gradient at the current quaternion.
        const double c = frameCostGradient(q, gradient, imageEnergy, shapeScatter, crossScatter, projRows,
                                           projRowsJac, projGram, projGramJac);
        // Converged: the gradient or the cost is negligible.
        if (ddot(&four, gradient, &unit, gradient, &unit) < gradientBound) {
            d = c;
            break;
        }
        if (c < costBound) {
            d = c;
            break;
        }
        const double cOld = c;
        int32_t trial = 0;
        for (;;) {
            // Trial point along the negative gradient, normalised to unit length.
            for (int k = 0; k < 4; ++k) trialQuat[k] = q[k] - step * gradient[k];
            const double length = std::sqrt(trialQuat[0] * trialQuat[0] + trialQuat[1] * trialQuat[1] +
                                             trialQuat[2] * trialQuat[2] + trialQuat[3] * trialQuat[3]);
            for (int k = 0; k < 4; ++k) trialQuat[k] /= length;
            const double cTrial = frameCost(trialQuat, imageEnergy, shapeScatter, crossScatter, projRows, projGram);
            // Any decrease is accepted; the step is kept for the next iteration.
            if (cTrial < c) {
                for (int k = 0; k < 4; ++k) q[k] = trialQuat[k];
                d = cTrial;
                break;
            }
            // Rejected: halve the step for the rest of the call.
            ++trial;
            step *= stepFactor;
            if (trial >= maxTrials) {
                d = c;
                break;
            }
        }
        // Stop when the iteration lowered the cost by less than the fraction minDecrease.
        if (minDecrease * cOld > cOld - d) break;
        ++iteration;
        if (iteration >= maxIterations) break;
    }
    // Record d when it is lower than the recorded cost or no cost is recorded yet.
    if (d < cost[i] || cost[i] < 0) cost[i] = d;
}
