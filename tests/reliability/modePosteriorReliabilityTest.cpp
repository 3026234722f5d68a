// modePosterior through the stand-in runtime: every allocation failing in
// turn for the call shapes that take their own paths, and the outcome of
// each kind of numerical trouble in the inputs.
#include <gtest/gtest.h>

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

struct AllocationCase {
    const char* name;
    int nlhs;
    int32_t P, F, K;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class PosteriorAllocations : public ::testing::TestWithParam<AllocationCase> {};

// Each number of outputs makes its own arrays; no modes, no frames or no
// points still make the outputs and the one scratch block.
TEST_P(PosteriorAllocations, EachFailureEndsTheCallAndReleasesEverything)
{
    const AllocationCase& c = GetParam();
    long sites = 0;
    const std::vector<std::string> faults =
        failEachAllocation(mexFunction, "modePosterior", c.nlhs, posteriorProblem(c.P, c.F, c.K), &sites);
    EXPECT_EQ(sites, std::max(c.nlhs, 1) + 1);  // the outputs asked for and the scratch, whatever the frame count
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Shapes, PosteriorAllocations,
                         ::testing::Values(AllocationCase{"noOutput", 0, 5, 3, 2},
                                           AllocationCase{"oneOutput", 1, 5, 3, 2},
                                           AllocationCase{"twoOutputs", 2, 5, 3, 2},
                                           AllocationCase{"threeOutputs", 3, 5, 3, 2},
                                           AllocationCase{"fourOutputs", 4, 5, 3, 2},
                                           AllocationCase{"manyFrames", 4, 5, 40, 2},
                                           AllocationCase{"noModes", 4, 5, 3, 0},
                                           AllocationCase{"noFrames", 4, 5, 0, 2},
                                           AllocationCase{"noPoints", 4, 0, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the frames of a call return, frame by frame (3 frames, 4 points, 2
// modes; frame f does not observe point f, nor frame 0 point 3).
//   stats (mean, moments and residual of the frame), filled (its 2 x P points):
//     'c' those of the untroubled call, bit for bit; 'n' every value NaN;
//     'x' at least one value not finite, the rest as they come
struct TroubleCase {
    const char* name;
    std::function<void(std::vector<HostValues>&)> trouble;
    const char* stats;
    const char* filled;
};
void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

class PosteriorTrouble : public ::testing::TestWithParam<TroubleCase> {};

// Trouble in cameraRows, basis or translations never ends the call with an
// error or prints anything; it shows as NaN in what it reaches, and the
// frames it does not reach are those of the untroubled call.
TEST_P(PosteriorTrouble, ShowsAsNaNInTheFramesItReaches)
{
    const TroubleCase& c = GetParam();
    const std::vector<HostValues> clean = posteriorProblem(points, frames, modes);
    std::vector<HostValues> troubled = clean;
    c.trouble(troubled);

    compareTroubledCall(mexFunction, 4, clean, troubled,
                        [&](const standin::CallResult& reference, const standin::CallResult& result) {
        for (int f = 0; f < frames; ++f) {
            expectOutcome(c.stats[f], statsOf(result, f), statsOf(reference, f), "statistics", f);
            expectOutcome(c.filled[f], filledOf(result, f), filledOf(reference, f), "filled points", f);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PosteriorTrouble,
    ::testing::Values(
        TroubleCase{"nanInCameraRow", [](auto& in) { camera(in, 1, 0, 2) = nan; }, "cnc", "cxc"},
        TroubleCase{"infInCameraRow", [](auto& in) { camera(in, 2, 1, 0) = -inf; }, "ccn", "ccx"},
        TroubleCase{"nanInTranslation", [](auto& in) { translation(in, 0, 1) = nan; }, "ncc", "xcc"},
        TroubleCase{"infInTranslation", [](auto& in) { translation(in, 2, 0) = inf; }, "ccn", "ccx"},
        TroubleCase{"nanInMeanShape", [](auto& in) { basis(in, 0, 1, 2) = nan; }, "nnc", "xxx"},
        TroubleCase{"nanInModeOfPointFrame1Misses", [](auto& in) { basis(in, 1, 0, 1) = nan; }, "ncn", "xxx"},
        TroubleCase{"infInModeOfPointFrame0Misses", [](auto& in) { basis(in, 2, 2, 3) = inf; }, "cnn", "xxx"},
        TroubleCase{"basisOf1e200", [](auto& in) { for (double& h : in[2].values) h *= 1e200; }, "xxx", "xxx"},
        TroubleCase{"denormalNoiseVariance", [](auto& in) { in[3].values[0] = 1e-320; }, "nnn", "xxx"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
