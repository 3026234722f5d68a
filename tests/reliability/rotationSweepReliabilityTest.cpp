// rotationSweep through the stand-in runtime: every allocation failing in
// turn for the call shapes that take their own paths, and the outcome of
// each kind of numerical trouble in the inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/allocationSweep.h"
#include "tests/reliability/reliabilityInputs.h"
#include "tests/reliability/troubledCall.h"

namespace {

const double nan = std::nan("");
const double inf = HUGE_VAL;

struct AllocationCase {
    const char* name;
    int nlhs;
    int32_t P, F;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class RotationAllocations : public ::testing::TestWithParam<AllocationCase> {};

// One output or none: the costs are still made and then destroyed; no
// frames or no points: the temporaries are still made.
TEST_P(RotationAllocations, EachFailureEndsTheCallAndReleasesEverything)
{
    const AllocationCase& c = GetParam();
    long sites = 0;
    const std::vector<std::string> faults =
        failEachAllocation(mexFunction, "rotationSweep", c.nlhs, rotationProblem(c.P, c.F), &sites);
    EXPECT_EQ(sites, 11);  // two outputs and nine temporaries, whatever the shape
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Shapes, RotationAllocations,
                         ::testing::Values(AllocationCase{"oneOutput", 1, 4, 3}, AllocationCase{"noOutput", 0, 4, 3},
                                           AllocationCase{"oneFrame", 2, 4, 1}, AllocationCase{"noFrames", 2, 4, 0},
                                           AllocationCase{"noPoints", 1, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the frames of a call return, frame by frame (3 frames here).
//   costs: 'c' the cost of the untroubled call, bit for bit; 'f' finite;
//          'n' NaN; 'x' not finite (NaN or infinite)
//   quats: 'c' the quaternion of the untroubled call, bit for bit; 'f'
//          finite; 's' frame 0's start as passed in, bit for bit; 'n' the
//          next frame's returned quaternion, bit for bit
struct TroubleCase {
    const char* name;
    std::function<void(std::vector<HostValues>&)> trouble;
    const char* costs;
    const char* quats;
};
void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t points = 4;
constexpr int32_t frames = 3;

// W, S and Q0 entries of frame f: W_f(r, p), S_f(r, p), Q0(k, f).
double& w(std::vector<HostValues>& in, int f, int r, int p) { return in[0].values[2 * (points * f + p) + r]; }
double& s(std::vector<HostValues>& in, int f, int r, int p) { return in[1].values[3 * (points * f + p) + r]; }
double& q(std::vector<HostValues>& in, int f, int k) { return in[2].values[4 * f + k]; }

void scaleFrame(std::vector<HostValues>& in, int f, double factor)
{
    for (int p = 0; p < points; ++p) {
        for (int r = 0; r < 2; ++r) w(in, f, r, p) *= factor;
        for (int r = 0; r < 3; ++r) s(in, f, r, p) *= factor;
    }
}

class RotationTrouble : public ::testing::TestWithParam<TroubleCase> {};

// Trouble never ends the call with an error or prints anything; it shows as
// NaN (or infinity) in the costs of the frames whose data are undefined. A
// frame whose cost is not a number accepts no step, so it passes on the
// quaternion it starts from unchanged: frame 1 returns frame 2's, and a
// troubled frame 0 hands its own start to every frame. The starts of
// frames 1 and 2 reach only their own costs.
TEST_P(RotationTrouble, ShowsAsNaNInTheFramesItReaches)
{
    const TroubleCase& c = GetParam();
    const std::vector<HostValues> clean = rotationProblem(points, frames);
    std::vector<HostValues> troubled = clean;
    c.trouble(troubled);

    compareTroubledCall(mexFunction, 2, clean, troubled,
                        [&](const standin::CallResult& reference, const standin::CallResult& result) {
        const double* quats = mxGetPr(result.outputs[0]);
        const double* costs = mxGetPr(result.outputs[1]);
        const double* cleanQuats = mxGetPr(reference.outputs[0]);
        const double* cleanCosts = mxGetPr(reference.outputs[1]);
        for (int f = 0; f < frames; ++f) {
            const double cost = costs[f];
            switch (c.costs[f]) {
            case 'c':
                EXPECT_EQ(std::memcmp(&cost, &cleanCosts[f], sizeof cost), 0) << "frame " << f << ": " << cost;
                break;
            case 'f': EXPECT_TRUE(std::isfinite(cost)) << "frame " << f << ": " << cost; break;
            case 'n': EXPECT_TRUE(std::isnan(cost)) << "frame " << f << ": " << cost; break;
            case 'x': EXPECT_FALSE(std::isfinite(cost)) << "frame " << f << ": " << cost; break;
            }
            const double* quat = quats + 4 * f;
            const size_t bytes = 4 * sizeof(double);
            switch (c.quats[f]) {
            case 'c': EXPECT_EQ(std::memcmp(quat, cleanQuats + 4 * f, bytes), 0) << "frame " << f; break;
            case 'f':
                for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(quat[k])) << "frame " << f;
                break;
            case 's': EXPECT_EQ(std::memcmp(quat, troubled[2].values.data(), bytes), 0) << "frame " << f; break;
            case 'n': EXPECT_EQ(std::memcmp(quat, quat + 4, bytes), 0) << "frame " << f; break;
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RotationTrouble,
    ::testing::Values(
        TroubleCase{"nanInW", [](auto& in) { w(in, 1, 0, 2) = nan; }, "fnf", "fnf"},
        TroubleCase{"infInW", [](auto& in) { w(in, 1, 1, 0) = inf; }, "fxf", "fnf"},
        TroubleCase{"nanInS", [](auto& in) { s(in, 1, 2, 3) = nan; }, "fnf", "fnf"},
        TroubleCase{"infInS", [](auto& in) { s(in, 1, 0, 1) = -inf; }, "fxf", "fnf"},
        TroubleCase{"coordinatesOf1e200", [](auto& in) { scaleFrame(in, 1, 1e200); }, "fxf", "fnf"},
        TroubleCase{"nanEverywhereInW", [](auto& in) { for (double& x : in[0].values) x = nan; }, "nnn", "sss"},
        TroubleCase{"nanInFirstQuaternion", [](auto& in) { q(in, 0, 2) = nan; }, "nff", "sss"},
        TroubleCase{"infInFirstQuaternion", [](auto& in) { q(in, 0, 1) = inf; }, "nff", "sss"},
        TroubleCase{"zeroFirstQuaternion", [](auto& in) { for (int k = 0; k < 4; ++k) q(in, 0, k) = 0.0; }, "nff",
                    "sss"},
        TroubleCase{"nanInLaterQuaternion", [](auto& in) { q(in, 2, 3) = nan; }, "ccn", "ccc"},
        TroubleCase{"zeroLaterQuaternion", [](auto& in) { for (int k = 0; k < 4; ++k) q(in, 1, k) = 0.0; }, "cnc",
                    "ccc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
