/*
 * Evaluates one frame's rotation cost at a quaternion, alone or together with its gradient, by
 * running the inline kernel on locals and copying the results out. Projection, Gram matrix and
 * cost come first; the gradient then reuses the same projection and 1/|q|^2. Both gradient kernels
 * share one template, and a run-time check picks between them.
 */
#include "rotation/frameCost.h"

#include "rotation/frameCostKernel.h"

// For q = (2, 0, 0, 0), 1/|q|^2 is 0.25, so R11 = R22 = 4 * 0.25 = 1 and the other rows entries
// are 0. A zero q gives 0 times infinity, so the cost is NaN.
double frameCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                 double* projRows, double* projGram)
{
    // Formed in registers and stored once.
    double rows[6], gram[9], inverseNorm;
    const double cost = projectionAndCost(q, imageEnergy, shapeScatter, crossScatter, rows, gram, &inverseNorm);
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}

namespace {

// frameCostGradient with the gradient from the given kernel; the quaternion's
// projection and cost as frameCost.
template <void (*gradientKernel)(const double*, double, const double*, const double*, const double*, double*,
                                 double*, double*)>
inline double costAndGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                              const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                              double* projGramJac)
{
    double rows[6], gram[9], inverseNorm, g[4];
    const double cost = projectionAndCost(q, imageEnergy, shapeScatter, crossScatter, rows, gram, &inverseNorm);
    // Must follow projectionAndCost: rows and inverseNorm have to belong to this same q.
    gradientKernel(q, inverseNorm, rows, shapeScatter, crossScatter, g, projRowsJac, projGramJac);
    for (int k = 0; k < 4; ++k) gradient[k] = g[k];
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}

#if defined(ROTATION_QUAD_LANES)
// frameCostGradient with the four-lane gradient, every evaluation inlined
// into this one AVX2 function.
__attribute__((target("avx2"), flatten)) double frameCostGradientQuad(const double* q, double* gradient,
                                                                      double imageEnergy, const double* shapeScatter,
                                                                      const double* crossScatter, double* projRows,
                                                                      double* projRowsJac, double* projGram,
                                                                      double* projGramJac)
{
    // Compiled for AVX2, so call it only after quadLanesSupported() has returned true.
    return costAndGradient<gradientFromProjectionQuad>(q, gradient, imageEnergy, shapeScatter, crossScatter,
                                                       projRows, projRowsJac, projGram, projGramJac);
}
#endif

}  // namespace

// The cost ignores q's length, so up to rounding the gradient is orthogonal to q, and doubling q
// halves it.
double frameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                         const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                         double* projGramJac)
{
#if defined(ROTATION_QUAD_LANES)
    if (quadLanesSupported()) {
        return frameCostGradientQuad(q, gradient, imageEnergy, shapeScatter, crossScatter, projRows, projRowsJac,
                                     projGram, projGramJac);
    }
#endif
    // Reached without AVX2, or when the build leaves the four-lane kernel out.
    return costAndGradient<gradientFromProjection>(q, gradient, imageEnergy, shapeScatter, crossScatter, projRows,
                                                   projRowsJac, projGram, projGramJac);
}
