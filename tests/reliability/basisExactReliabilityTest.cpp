// basisExact through the stand-in runtime: every allocation failing in turn
// for the call shapes that take their own paths, and the outcome of each
// kind of numerical trouble in the inputs.
#include <gtest/gtest.h>

#include <cfloat>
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
    int32_t F, P, K;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class ExactAllocations : public ::testing::TestWithParam<AllocationCase> {};

// The outputs asked for and one scratch block, whatever the sizes.
TEST_P(ExactAllocations, EachFailureEndsTheCallAndReleasesEverything)
{
    const AllocationCase& c = GetParam();
    long sites = 0;
    const std::vector<std::string> faults =
        failEachAllocation(mexFunction, "basisExact", c.nlhs, basisProblem(c.F, c.P, c.K), &sites);
    EXPECT_EQ(sites, std::max(c.nlhs, 1) + 1);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExactAllocations,
                         ::testing::Values(AllocationCase{"noOutput", 0, 3, 5, 2},
                                           AllocationCase{"oneOutput", 1, 3, 5, 2},
                                           AllocationCase{"twoOutputs", 2, 3, 5, 2},
                                           AllocationCase{"noModes", 2, 3, 5, 0},
                                           AllocationCase{"noFrames", 2, 0, 5, 2},
                                           AllocationCase{"noPoints", 2, 3, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a call returns, point by point (3 frames, 4 points, 2 modes), and
// its spectrum: 'c' those of the untroubled call, bit for bit; 'n' every
// value NaN; 'z' every value zero.
struct TroubleCase {
    const char* name;
    std::function<void(std::vector<HostValues>&)> trouble;
    const char* points;
    char spectrum;
};
void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t frames = 3;
constexpr int32_t points = 4;
constexpr int32_t modes = 2;
constexpr size_t unknowns = 3 * (modes + 1);

// u(f, p), v(f, p), camera row entry R_f(r, c), mean mu_f(k), moment E[zz']_f(i, j).
double& u(std::vector<HostValues>& in, int f, int p) { return in[0].values[f + frames * p]; }
double& v(std::vector<HostValues>& in, int f, int p) { return in[1].values[f + frames * p]; }
double& camera(std::vector<HostValues>& in, int f, int r, int c) { return in[4].values[f + frames * r + 2 * frames * c]; }
double& mean(std::vector<HostValues>& in, int f, int k) { return in[2].values[k + modes * f]; }
double& moment(std::vector<HostValues>& in, int f, int i, int j) { return in[3].values[(f * modes + i) + frames * modes * j]; }

// The 3(K+1) values of point p in the basis vector.
std::vector<double> pointOf(const standin::CallResult& r, int p)
{
    std::vector<double> x;
    const double* basis = mxGetPr(r.outputs[0]);
    for (size_t k = 0; k <= modes; ++k)
        for (size_t c = 0; c < 3; ++c) x.push_back(basis[k * 3 * points + 3 * size_t(p) + c]);
    return x;
}

std::vector<double> spectrumOf(const standin::CallResult& r)
{
    return std::vector<double>(mxGetPr(r.outputs[1]), mxGetPr(r.outputs[1]) + unknowns);
}

void expectOutcome(char code, const std::vector<double>& values, const std::vector<double>& clean, const std::string& what)
{
    switch (code) {
    case 'c':
        EXPECT_EQ(std::memcmp(values.data(), clean.data(), values.size() * sizeof(double)), 0) << what;
        break;
    case 'n':
        for (double x : values) EXPECT_TRUE(std::isnan(x)) << what << ": " << x;
        break;
    case 'z':
        for (double x : values) EXPECT_EQ(x, 0.0) << what;
        break;
    }
}

class ExactTrouble : public ::testing::TestWithParam<TroubleCase> {};

// Trouble never ends the call with an error or prints anything: a point's
// non-finite coordinates make that point NaN, trouble in the shared matrix
// makes everything NaN, and a matrix without a positive eigenvalue gives zeros.
TEST_P(ExactTrouble, EndsInTheDocumentedOutcome)
{
    const TroubleCase& c = GetParam();
    const std::vector<HostValues> clean = basisProblem(frames, points, modes);
    std::vector<HostValues> troubled = clean;
    c.trouble(troubled);
    compareTroubledCall(mexFunction, 2, clean, troubled,
                        [&](const standin::CallResult& reference, const standin::CallResult& result) {
        for (int p = 0; p < points; ++p)
            expectOutcome(c.points[p], pointOf(result, p), pointOf(reference, p), "point " + std::to_string(p));
        expectOutcome(c.spectrum, spectrumOf(result), spectrumOf(reference), "spectrum");
    });
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExactTrouble,
    ::testing::Values(
        TroubleCase{"untroubled", [](auto&) {}, "cccc", 'c'},
        TroubleCase{"nanInFirstCoords", [](auto& in) { u(in, 1, 2) = nan; }, "ccnc", 'c'},
        TroubleCase{"infInSecondCoords", [](auto& in) { v(in, 0, 0) = inf; }, "nccc", 'c'},
        TroubleCase{"minusInfInFirstCoords", [](auto& in) { u(in, 2, 3) = -inf; }, "cccn", 'c'},
        TroubleCase{"coordinatesOfDblMax",
                    [](auto& in) { for (int f = 0; f < frames; ++f) u(in, f, 1) = v(in, f, 1) = DBL_MAX; }, "cncc", 'c'},
        TroubleCase{"nanInCameraRow", [](auto& in) { camera(in, 1, 0, 2) = nan; }, "nnnn", 'n'},
        TroubleCase{"infInCameraRow", [](auto& in) { camera(in, 2, 1, 0) = -inf; }, "nnnn", 'n'},
        TroubleCase{"nanInMeans", [](auto& in) { mean(in, 0, 1) = nan; }, "nnnn", 'n'},
        TroubleCase{"infInMoments", [](auto& in) { moment(in, 1, 0, 1) = inf; }, "nnnn", 'n'},
        TroubleCase{"momentsOfDblMax",
                    [](auto& in) { for (int f = 0; f < frames; ++f) moment(in, f, 1, 1) = DBL_MAX; }, "nnnn", 'n'},
        TroubleCase{"zeroCameraRows", [](auto& in) { for (double& r : in[4].values) r = 0.0; }, "zzzz", 'z'},
        TroubleCase{"zeroCamerasAndNaNCoordinate",
                    [](auto& in) { for (double& r : in[4].values) r = 0.0; v(in, 2, 1) = nan; }, "znzz", 'z'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
