// modeSmoother through the stand-in runtime: every allocation failing in
// turn for the call shapes that take their own paths, and the outcome of
// each kind of numerical trouble in the inputs, with and without the
// chain's correlation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/allocationSweep.h"
#include "tests/reliability/posteriorTrouble.h"
#include "tests/reliability/reliabilityInputs.h"
#include "tests/reliability/troubledCall.h"

using namespace posteriorTrouble;

namespace {

const double nan = std::nan("");
const double inf = HUGE_VAL;

// modePosterior's five inputs and a.
std::vector<HostValues> smootherProblem(int32_t P, int32_t F, int32_t K, double a)
{
    std::vector<HostValues> in = posteriorProblem(P, F, K);
    in.push_back(HostValues{{1, 1}, {a}});
    return in;
}

struct AllocationCase {
    const char* name;
    int nlhs;
    int32_t P, F, K;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class SmootherAllocations : public ::testing::TestWithParam<AllocationCase> {};

// Each number of outputs makes its own arrays; no modes, no frames or no
// points still make the outputs and the one scratch block.
TEST_P(SmootherAllocations, EachFailureEndsTheCallAndReleasesEverything)
{
    const AllocationCase& c = GetParam();
    long sites = 0;
    const std::vector<std::string> faults =
        failEachAllocation(mexFunction, "modeSmoother", c.nlhs, smootherProblem(c.P, c.F, c.K, 0.8), &sites);
    EXPECT_EQ(sites, std::max(c.nlhs, 1) + 1);  // the outputs asked for and the scratch, whatever the frame count
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SmootherAllocations,
                         ::testing::Values(AllocationCase{"noOutput", 0, 5, 3, 2},
                                           AllocationCase{"oneOutput", 1, 5, 3, 2},
                                           AllocationCase{"threeOutputs", 3, 5, 3, 2},
                                           AllocationCase{"fiveOutputs", 5, 5, 3, 2},
                                           AllocationCase{"manyFrames", 5, 5, 40, 2},
                                           AllocationCase{"manyModes", 5, 3, 4, 40},
                                           AllocationCase{"noModes", 5, 5, 3, 0},
                                           AllocationCase{"noFrames", 5, 5, 0, 2},
                                           AllocationCase{"noPoints", 5, 0, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the frames of a call return, frame by frame (3 frames, 4 points, 2
// modes; frame f does not observe point f, nor frame 0 point 3).
//   stats (mean, moments and residual of the frame), filled (its 2 x P points):
//     'c' those of the untroubled call, bit for bit; 'n' every value NaN;
//     'x' at least one value not finite, the rest as they come
//   lag (the lag moments): 'c' or 'n' as above
struct TroubleCase {
    const char* name;
    double a;
    std::function<void(std::vector<HostValues>&)> trouble;
    const char* stats;
    const char* filled;
    char lag;
};
void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> lagOf(const standin::CallResult& r)
{
    const double* lag = mxGetPr(r.outputs[4]);
    return std::vector<double>(lag, lag + modes * modes);
}

class SmootherTrouble : public ::testing::TestWithParam<TroubleCase> {};

// Trouble in cameraRows, basis or translations never ends the call with an
// error or prints anything. With a = 0 it stays in the frames it reaches,
// as in modePosterior; with a > 0 the chain carries it to every frame.
TEST_P(SmootherTrouble, ShowsAsNaNInTheFramesItReaches)
{
    const TroubleCase& c = GetParam();
    const std::vector<HostValues> clean = smootherProblem(points, frames, modes, c.a);
    std::vector<HostValues> troubled = clean;
    c.trouble(troubled);

    compareTroubledCall(mexFunction, 5, clean, troubled,
                        [&](const standin::CallResult& reference, const standin::CallResult& result) {
        for (int f = 0; f < frames; ++f) {
            expectOutcome(c.stats[f], statsOf(result, f), statsOf(reference, f), "statistics", f);
            expectOutcome(c.filled[f], filledOf(result, f), filledOf(reference, f), "filled points", f);
        }
        expectOutcome(c.lag, lagOf(result), lagOf(reference), "lag moments", -1);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SmootherTrouble,
    ::testing::Values(
        TroubleCase{"nanInCameraRowIndependent", 0.0, [](auto& in) { camera(in, 1, 0, 2) = nan; }, "cnc", "cxc", 'n'},
        TroubleCase{"nanInTranslationIndependent", 0.0, [](auto& in) { translation(in, 0, 1) = nan; }, "ncc", "xcc", 'n'},
        TroubleCase{"nanInCameraRow", 0.6, [](auto& in) { camera(in, 1, 0, 2) = nan; }, "nnn", "xxx", 'n'},
        TroubleCase{"infInCameraRowOfLastFrame", 0.6, [](auto& in) { camera(in, 2, 1, 0) = -inf; }, "nnn", "xxx", 'n'},
        TroubleCase{"nanInTranslation", 0.6, [](auto& in) { translation(in, 0, 1) = nan; }, "nnn", "xxx", 'n'},
        TroubleCase{"nanInMeanShape", 0.6, [](auto& in) { basis(in, 0, 1, 2) = nan; }, "nnn", "xxx", 'n'},
        TroubleCase{"infInMode", 0.6, [](auto& in) { basis(in, 2, 2, 3) = inf; }, "nnn", "xxx", 'n'},
        TroubleCase{"basisOf1e200", 0.6, [](auto& in) { for (double& h : in[2].values) h *= 1e200; }, "xxx", "xxx", 'n'},
        TroubleCase{"denormalNoiseVariance", 0.6, [](auto& in) { in[3].values[0] = 1e-320; }, "nnn", "xxx", 'n'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
