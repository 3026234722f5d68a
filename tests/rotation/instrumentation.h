// Records of the calls the sweep makes to descendFrame and the descent makes
// to its two evaluations (the cost with its projection, and the gradient
// from a projection), built out of line for these tests. The linker routes
// those calls through recording wrappers (--wrap), which then call the real
// functions, so the module runs unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/rotation/rotationFixtures.h"

namespace instrumentation {

struct DescentCall {
    int32_t frame, start;
    double imageEnergy;
    std::array<double, 9> shapeScatter;
    std::array<double, 6> crossScatter;
    const double* scratch[6];  // projRows, projRowsJac, projGram, projGramJac, trialQuat, gradient
    long allocationsSoFar;     // module allocations made before this descent
};

struct CostCall {
    bool withGradient;  // the gradient from the projection at q, else the cost at q
    rotationFixtures::Quat q;
    double cost;         // unless withGradient
    double gradient[4];  // when withGradient
};

// Clears the records.
void reset();
const std::vector<DescentCall>& descents();
const std::vector<CostCall>& costCalls();

}  // namespace instrumentation
