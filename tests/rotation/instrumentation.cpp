/*
 * Records the arguments and results of three rotation functions while still running the real ones.
 * The linker sends a call to a __wrap_ symbol defined here; that wrapper appends to one of two
 * file-wide vectors and forwards to the matching __real_ symbol. Tests call reset() before the run
 * they want to examine, then read the vectors through the accessors. The records are in call
 * order, and evaluations made within a descent land in the cost record after that descent has been
 * entered in its own.
 */
#include "tests/rotation/instrumentation.h"

#include "host/standin/standinRuntime.h"

// The real functions and their wrappers, under the symbol names --wrap uses.
#define MANGLED_DESCEND_FRAME "_Z12descendFramedPKdS0_PdS1_iiS1_S1_S1_S1_S1_S1_"
// The mangled name encodes the name length and the parameter types (17 letters, then PKd for const
// double*, d for double). A changed parameter list needs a new string here, or the wrapper no
// longer matches the symbol being called.
#define MANGLED_PROJECTION_AND_COST "_Z17projectionAndCostPKddS0_S0_PdS1_S1_"
#define MANGLED_GRADIENT_FROM_PROJECTION "_Z22gradientFromProjectionPKddS0_S0_S0_PdS1_S1_"

// The asm label replaces the symbol the compiler would derive from the C++ name, so this
// declaration resolves to the original definition.
void realDescendFrame(double, const double*, const double*, double*, double*, int32_t, int32_t, double*, double*,
                      double*, double*, double*, double*) __asm__("__real_" MANGLED_DESCEND_FRAME);
// --wrap redirects only references that the linker resolves, so a call that was inlined never
// reaches this wrapper.
void wrappedDescendFrame(double, const double*, const double*, double*, double*, int32_t, int32_t, double*, double*,
                         double*, double*, double*, double*) __asm__("__wrap_" MANGLED_DESCEND_FRAME);
double realProjectionAndCost(const double*, double, const double*, const double*, double*, double*, double*) __asm__(
    "__real_" MANGLED_PROJECTION_AND_COST);
double wrappedProjectionAndCost(const double*, double, const double*, const double*, double*, double*, double*) __asm__(
    "__wrap_" MANGLED_PROJECTION_AND_COST);
void realGradientFromProjection(const double*, double, const double*, const double*, const double*, double*, double*,
                                double*) __asm__("__real_" MANGLED_GRADIENT_FROM_PROJECTION);
void wrappedGradientFromProjection(const double*, double, const double*, const double*, const double*, double*,
                                   double*, double*) __asm__("__wrap_" MANGLED_GRADIENT_FROM_PROJECTION);

namespace {
std::vector<instrumentation::DescentCall> descentRecord;
std::vector<instrumentation::CostCall> costRecord;
}  // namespace

void wrappedDescendFrame(double imageEnergy, const double* shapeScatter, const double* crossScatter, double* cost,
                         double* quats, int32_t i, int32_t start, double* projRows, double* projRowsJac,
                         double* projGram, double* projGramJac, double* trialQuat, double* gradient)
{
    // The moments are copied by value, but the six scratch buffers are kept as addresses only, for
    // comparing identity between descents. The allocation count is taken before the real call, so
    // it excludes anything allocated inside this descent.
    instrumentation::DescentCall call{i, start, imageEnergy, {}, {}, {projRows, projRowsJac, projGram, projGramJac,
                                      trialQuat, gradient}, standin::allocationCount()};
    for (int k = 0; k < 9; ++k) call.shapeScatter[k] = shapeScatter[k];
    for (int k = 0; k < 6; ++k) call.crossScatter[k] = crossScatter[k];
    descentRecord.push_back(call);
    realDescendFrame(imageEnergy, shapeScatter, crossScatter, cost, quats, i, start, projRows, projRowsJac, projGram,
                     projGramJac, trialQuat, gradient);
}

double wrappedProjectionAndCost(const double* q, double imageEnergy, const double* shapeScatter,
                                const double* crossScatter, double* projRows, double* projGram, double* inverseNorm)
{
    const double cost = realProjectionAndCost(q, imageEnergy, shapeScatter, crossScatter, projRows, projGram,
                                              inverseNorm);
    // Recorded after the real call because the cost is its return value; the gradient slots are
    // filled with zeros.
    costRecord.push_back({false, {q[0], q[1], q[2], q[3]}, cost, {0, 0, 0, 0}});
    return cost;
}

void wrappedGradientFromProjection(const double* q, double inverseNorm, const double* projRows,
                                   const double* shapeScatter, const double* crossScatter, double* gradient,
                                   double* projRowsJac, double* projGramJac)
{
    realGradientFromProjection(q, inverseNorm, projRows, shapeScatter, crossScatter, gradient, projRowsJac,
                               projGramJac);
    // The gradient is an output, so it can be copied only once the real function has filled it.
    // The 0.0 fills the cost slot, which has no meaning in this kind of record.
    costRecord.push_back({true, {q[0], q[1], q[2], q[3]}, 0.0, {gradient[0], gradient[1], gradient[2], gradient[3]}});
}

namespace instrumentation {

void reset()
{
    descentRecord.clear();
    costRecord.clear();
}

// Returns the live vector: later calls extend it, and growth or reset() invalidates references to
// its elements.
const std::vector<DescentCall>& descents() { return descentRecord; }
const std::vector<CostCall>& costCalls() { return costRecord; }

}  // namespace instrumentation
