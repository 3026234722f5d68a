#include "tests/rotation/instrumentation.h"

#include "host/standin/standinRuntime.h"

// The real functions and their wrappers, under the symbol names --wrap uses.
#define MANGLED_DESCEND_FRAME "_Z12descendFramedPKdS0_PdS1_iiS1_S1_S1_S1_S1_S1_"
#define MANGLED_FRAME_COST "_Z9frameCostPKddS0_S0_PdS1_"
#define MANGLED_FRAME_COST_GRADIENT "_Z17frameCostGradientPKdPddS0_S0_S1_S1_S1_S1_"

void realDescendFrame(double, const double*, const double*, double*, double*, int32_t, int32_t, double*, double*,
                      double*, double*, double*, double*) __asm__("__real_" MANGLED_DESCEND_FRAME);
void wrappedDescendFrame(double, const double*, const double*, double*, double*, int32_t, int32_t, double*, double*,
                         double*, double*, double*, double*) __asm__("__wrap_" MANGLED_DESCEND_FRAME);
double realFrameCost(const double*, double, const double*, const double*, double*, double*) __asm__(
    "__real_" MANGLED_FRAME_COST);
double wrappedFrameCost(const double*, double, const double*, const double*, double*, double*) __asm__(
    "__wrap_" MANGLED_FRAME_COST);
double realFrameCostGradient(const double*, double*, double, const double*, const double*, double*, double*, double*,
                             double*) __asm__("__real_" MANGLED_FRAME_COST_GRADIENT);
double wrappedFrameCostGradient(const double*, double*, double, const double*, const double*, double*, double*,
                                double*, double*) __asm__("__wrap_" MANGLED_FRAME_COST_GRADIENT);

namespace {
std::vector<instrumentation::DescentCall> descentRecord;
std::vector<instrumentation::CostCall> costRecord;
}  // namespace

void wrappedDescendFrame(double imageEnergy, const double* shapeScatter, const double* crossScatter, double* cost,
                         double* quats, int32_t i, int32_t start, double* projRows, double* projRowsJac,
                         double* projGram, double* projGramJac, double* trialQuat, double* gradient)
{
    instrumentation::DescentCall call{i, start, imageEnergy, {}, {}, {projRows, projRowsJac, projGram, projGramJac,
                                      trialQuat, gradient}, standin::allocationCount()};
    for (int k = 0; k < 9; ++k) call.shapeScatter[k] = shapeScatter[k];
    for (int k = 0; k < 6; ++k) call.crossScatter[k] = crossScatter[k];
    descentRecord.push_back(call);
    realDescendFrame(imageEnergy, shapeScatter, crossScatter, cost, quats, i, start, projRows, projRowsJac, projGram,
                     projGramJac, trialQuat, gradient);
}

double wrappedFrameCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                        double* projRows, double* projGram)
{
    const double cost = realFrameCost(q, imageEnergy, shapeScatter, crossScatter, projRows, projGram);
    costRecord.push_back({false, {q[0], q[1], q[2], q[3]}, cost, {0, 0, 0, 0}});
    return cost;
}

double wrappedFrameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                                const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                                double* projGramJac)
{
    const double cost = realFrameCostGradient(q, gradient, imageEnergy, shapeScatter, crossScatter, projRows,
                                              projRowsJac, projGram, projGramJac);
    costRecord.push_back({true, {q[0], q[1], q[2], q[3]}, cost, {gradient[0], gradient[1], gradient[2], gradient[3]}});
    return cost;
}

namespace instrumentation {

void reset()
{
    descentRecord.clear();
    costRecord.clear();
}

const std::vector<DescentCall>& descents() { return descentRecord; }
const std::vector<CostCall>& costCalls() { return costRecord; }

}  // namespace instrumentation
