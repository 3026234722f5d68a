#include "rotation/descendFrame.h"

#include <cfloat>
#include <cmath>

#include "rotation/blas.h"
#include "rotation/frameCostKernel.h"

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

// Brings a finite, non-zero quaternion whose squared length q0^2 + q1^2 +
// q2^2 + q3^2 is not a normal double (it overflows, or falls below DBL_MIN)
// to unit length; leaves every other quaternion exactly as it is.
//
// Where that sum is not normal, the evaluations' 1/n is zero or infinite
// (every cost at q is NaN) or formed from underflowed squares; and even
// evaluated safely, the gradient with respect to the unnormalised q scales
// like 1/|q|, so the steps, 1.0 and its halvings, would be too small to
// move a long q or would overshoot a short one. Brought to unit length, the
// start descends as a unit start does. The quaternion is first scaled by
// the power of two that brings its largest component into [0.5, 1) (exact,
// so the ratios and the rotation are unchanged), then divided by its
// Euclidean length, as a trial is. A start of ordinary length takes none of
// this: its bits, and so every result from it, are those of the descent as
// it always was.
void normaliseExtremeStart(double* q)
{
    const double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (n >= DBL_MIN && n <= DBL_MAX) return;
    double largest = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(q[k])) return;  // NaN or Inf: the cost stays NaN, as for any such start
        largest = std::fmax(largest, std::fabs(q[k]));
    }
    if (largest == 0.0) return;  // the zero quaternion: no rotation, the cost stays NaN
    int exponent = 0;
    std::frexp(largest, &exponent);
    double s[4];
    for (int k = 0; k < 4; ++k) s[k] = std::ldexp(q[k], -exponent);
    const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2] + s[3] * s[3]);
    for (int k = 0; k < 4; ++k) q[k] = s[k] / length;
}

// The descent, with the gradient from the given kernel.
template <void (*gradientKernel)(const double*, double, const double*, const double*, const double*, double*,
                                 double*, double*)>
inline void descend(double imageEnergy, const double* shapeScatter, const double* crossScatter, double* cost,
                    double* quats, int32_t i, int32_t start, double* gradient)
{
    double* q = quats + 4 * static_cast<int64_t>(i);
    const double* startQuat = quats + 4 * static_cast<int64_t>(start);
    // Start from the start index's quaternion (no change when start == i);
    // one whose squared length is not a normal double is brought to unit
    // length first.
    for (int k = 0; k < 4; ++k) q[k] = startQuat[k];
    normaliseExtremeStart(q);

    // The frame's moments, held for the whole descent.
    double shape[9], cross[6];
    for (int k = 0; k < 9; ++k) shape[k] = shapeScatter[k];
    for (int k = 0; k < 6; ++k) cross[k] = crossScatter[k];

    // The projection and cost at q. An iteration's cost at q is that of the
    // accepted trial it starts from, or of the start: the same operations on
    // the same quaternion, so the same bits, and its projection serves the
    // gradient.
    double here[4] = {q[0], q[1], q[2], q[3]};
    double rows[6], gram[9], inverseNorm;
    double c = projectionAndCost(here, imageEnergy, shape, cross, rows, gram, &inverseNorm);

    const blasInt four = 4;
    const blasInt unit = 1;
    double step = initialStep;
    int32_t iteration = 0;
    double d;  // cost of the quaternion left in q, as last evaluated
    for (;;) {
        // Gradient at the current quaternion.
        gradientKernel(here, inverseNorm, rows, shape, cross, gradient, nullptr, nullptr);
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
        const double g[4] = {gradient[0], gradient[1], gradient[2], gradient[3]};
        int32_t trial = 0;
        for (;;) {
            // Trial point along the negative gradient, normalised to unit length.
            double t[4];
            for (int k = 0; k < 4; ++k) t[k] = here[k] - step * g[k];
            const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + t[3] * t[3]);
            for (int k = 0; k < 4; ++k) t[k] /= length;
            double trialRows[6], trialGram[9], trialInverseNorm;
            const double cTrial =
                projectionAndCost(t, imageEnergy, shape, cross, trialRows, trialGram, &trialInverseNorm);
            // Any decrease is accepted; the step is kept for the next iteration.
            if (cTrial < c) {
                for (int k = 0; k < 4; ++k) here[k] = q[k] = t[k];
                for (int k = 0; k < 6; ++k) rows[k] = trialRows[k];
                inverseNorm = trialInverseNorm;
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
        // The next iteration's cost at q: that of the accepted trial, or unchanged.
        c = d;
    }
    // Record d when it is lower than the recorded cost or no cost is recorded yet.
    if (d < cost[i] || cost[i] < 0) cost[i] = d;
}

#if defined(ROTATION_QUAD_LANES)
// The descent with the four-lane gradient, every evaluation inlined into
// this one AVX2 function.
__attribute__((target("avx2"), flatten)) void descendQuad(double imageEnergy, const double* shapeScatter,
                                                          const double* crossScatter, double* cost, double* quats,
                                                          int32_t i, int32_t start, double* gradient)
{
    descend<gradientFromProjectionQuad>(imageEnergy, shapeScatter, crossScatter, cost, quats, i, start, gradient);
}
#endif

}  // namespace

void descendFrame(double imageEnergy, const double* shapeScatter, const double* crossScatter, double* cost,
                  double* quats, int32_t i, int32_t start, double* projRows, double* projRowsJac, double* projGram,
                  double* projGramJac, double* trialQuat, double* gradient)
{
    // The evaluations are formed in registers: of the scratch arrays only
    // gradient is written, for the squared norm.
    (void)projRows;
    (void)projRowsJac;
    (void)projGram;
    (void)projGramJac;
    (void)trialQuat;
#if defined(ROTATION_QUAD_LANES)
    if (quadLanesSupported()) {
        descendQuad(imageEnergy, shapeScatter, crossScatter, cost, quats, i, start, gradient);
        return;
    }
#endif
    descend<gradientFromProjection>(imageEnergy, shapeScatter, crossScatter, cost, quats, i, start, gradient);
}
