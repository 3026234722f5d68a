// basisSolve through the stand-in runtime: every allocation failing in turn
// for the call shapes that take their own paths, and the outcome of each
// kind of numerical trouble in the inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/allocationSweep.h"
#include "tests/reliability/reliabilityInputs.h"

namespace {

const double nan = std::nan("");
const double inf = HUGE_VAL;

struct AllocationCase {
    const char* name;
    int nlhs;
    int32_t F, P, K;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class BasisAllocations : public ::testing::TestWithParam<AllocationCase> {};

// No output requested, no modes (empty means and moments), no frames (the
// assembly still makes its working matrices) and no unknowns at all.
TEST_P(BasisAllocations, EachFailureEndsTheCallAndReleasesEverything)
{
    const AllocationCase& c = GetParam();
    long sites = 0;
    const std::vector<std::string> faults =
        failEachAllocation(mexFunction, "basisSolve", c.nlhs, basisProblem(c.F, c.P, c.K), &sites);
    EXPECT_GT(sites, 0);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Shapes, BasisAllocations,
                         ::testing::Values(AllocationCase{"noOutput", 0, 3, 2, 1}, AllocationCase{"noModes", 1, 3, 2, 0},
                                           AllocationCase{"noFrames", 1, 0, 3, 2},
                                           AllocationCase{"noUnknowns", 1, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a call prints and returns.
//   notice: whether "Large CG error\n" is printed
//   result: 's' the start vector, bit for bit (the solve took no step);
//           'f' finite; 'z' finite, and the third coordinate of every point
//           in every block keeps its start value, bit for bit
struct TroubleCase {
    const char* name;
    std::function<void(std::vector<HostValues>&)> trouble;
    bool notice;
    char result;
};
void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t frames = 3;
constexpr int32_t points = 4;
constexpr int32_t modes = 1;
constexpr size_t unknowns = 3 * points * (modes + 1);

// cameraRows entry (row, c): rows f and F + f are frame f's.
double& camera(std::vector<HostValues>& in, int row, int c) { return in[4].values[row + 2 * frames * c]; }

void setEveryCameraRow(std::vector<HostValues>& in, const double first[3], const double second[3])
{
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 3; ++c) {
            camera(in, f, c) = first[c];
            camera(in, frames + f, c) = second[c];
        }
}

// The call's result after seeding the process's generator.
std::vector<double> solveFrom(unsigned seed, const std::vector<HostValues>& inputs, std::string* printed)
{
    std::vector<mxArray*> arrays = hostArrays(inputs);
    std::srand(seed);
    standin::CallResult result = standin::call(mexFunction, 1, {arrays.begin(), arrays.end()});
    std::vector<double> x;
    EXPECT_FALSE(result.failed) << result.message;
    if (!result.failed) x.assign(mxGetPr(result.outputs[0]), mxGetPr(result.outputs[0]) + mxGetM(result.outputs[0]));
    *printed = result.printed;
    standin::destroyOutputs(result);
    destroyArrays(&arrays);
    return x;
}

class BasisTrouble : public ::testing::TestWithParam<TroubleCase> {};

// Trouble never ends the call with an error. Non-finite entries make the
// start residual not a number or infinite, so the solve takes no step and
// the notice reports it; the result is then the start vector. With no
// camera at all every vector fits, and the start comes back without a
// notice. Coordinates that no camera sees keep their start values.
TEST_P(BasisTrouble, EndsInTheDocumentedOutcome)
{
    const TroubleCase& c = GetParam();
    std::vector<HostValues> inputs = basisProblem(frames, points, modes);
    c.trouble(inputs);
    const unsigned seed = 12345;
    std::string printed;
    // With no frames the system is zero, so the result is the start vector.
    const std::vector<double> start = solveFrom(seed, basisProblem(0, points, modes), &printed);
    const std::vector<double> x = solveFrom(seed, inputs, &printed);
    ASSERT_EQ(x.size(), unknowns);
    ASSERT_EQ(start.size(), unknowns);

    EXPECT_EQ(printed, c.notice ? "Large CG error\n" : "");
    switch (c.result) {
    case 's': EXPECT_EQ(std::memcmp(x.data(), start.data(), unknowns * sizeof(double)), 0); break;
    case 'z':
        for (size_t i = 2; i < unknowns; i += 3) EXPECT_EQ(std::memcmp(&x[i], &start[i], sizeof(double)), 0) << i;
        [[fallthrough]];
    case 'f':
        for (size_t i = 0; i < unknowns; ++i) EXPECT_TRUE(std::isfinite(x[i])) << i << ": " << x[i];
        break;
    }
}

const double unitX[3] = {1, 0, 0};
const double unitY[3] = {0, 1, 0};
const double zero[3] = {0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Inputs, BasisTrouble,
    ::testing::Values(
        TroubleCase{"untroubled", [](auto&) {}, false, 'f'},
        TroubleCase{"nanInFirstCoords", [](auto& in) { in[0].values[4] = nan; }, true, 's'},
        TroubleCase{"infInSecondCoords", [](auto& in) { in[1].values[0] = -inf; }, true, 's'},
        TroubleCase{"nanInCoeffMeans", [](auto& in) { in[2].values[1] = nan; }, true, 's'},
        TroubleCase{"nanInCoeffMoments", [](auto& in) { in[3].values[2] = nan; }, true, 's'},
        TroubleCase{"infInCameraRows", [](auto& in) { camera(in, 4, 1) = inf; }, true, 's'},
        TroubleCase{"coordinatesOf1e200",
                    [](auto& in) {
                        for (double& u : in[0].values) u *= 1e200;
                        for (double& v : in[1].values) v *= 1e200;
                    },
                    true, 's'},
        TroubleCase{"cameraRowsOf1e200", [](auto& in) { for (double& r : in[4].values) r *= 1e200; }, true, 's'},
        // Far below unit size the solve runs in units of its own.
        TroubleCase{"coordinatesAndCameraRowsOf1eMinus300",
                    [](auto& in) {
                        for (int i : {0, 1, 4})
                            for (double& x : in[i].values) x *= 1e-300;
                    },
                    false, 'f'},
        TroubleCase{"nanAmongCoordinatesOf1eMinus300",
                    [](auto& in) {
                        for (int i : {0, 1})
                            for (double& x : in[i].values) x *= 1e-300;
                        in[1].values[2] = nan;
                    },
                    true, 's'},
        TroubleCase{"allCameraRowsZero", [](auto& in) { setEveryCameraRow(in, zero, zero); }, false, 's'},
        TroubleCase{"oneFrameRowsZero",
                    [](auto& in) {
                        for (int c = 0; c < 3; ++c) camera(in, 1, c) = camera(in, frames + 1, c) = 0.0;
                    },
                    false, 'f'},
        TroubleCase{"sameRowsEveryFrame", [](auto& in) { setEveryCameraRow(in, unitX, unitY); }, false, 'z'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
