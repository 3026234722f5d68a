// The mode posterior's core against the dense evaluation and against cases
// worked by hand: missing points, a frame observing nothing, no modes, and
// the properties the callers rely on (exact symmetry of the moments, a
// residual that does not cancel below zero, outputs that can be left out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "posterior/modePosteriorAll.h"
#include "tests/posterior/densePosterior.h"

using namespace posteriorFixtures;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// The four outputs of modePosteriorAll, all requested.
DenseOutputs computed(const Problem& s)
{
    DenseOutputs out{std::vector<double>(size_t(s.K) * s.F), std::vector<double>(size_t(s.F) * s.K * s.K),
                     std::vector<double>(size_t(s.F)), std::vector<double>(2 * size_t(s.P) * s.F)};
    EXPECT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, out.means.data(), out.moments.data(),
                                 out.residuals.data(), out.filled.data()));
    return out;
}

double largest(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double relative,
                const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const double tolerance = relative * std::max(1.0, largest(expected));
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " entry " << i;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct DenseCase {
    const char* name;
    int32_t P, F, K;
    double missing;
    std::vector<int32_t> emptyFrames;
};
void PrintTo(const DenseCase& c, std::ostream* os) { *os << c.name; }

class AgainstDense : public ::testing::TestWithParam<DenseCase> {};

TEST_P(AgainstDense, EveryOutputMatches)
{
    const DenseCase& c = GetParam();
    const Problem s = makeProblem(c.P, c.F, c.K, c.missing, 11 + unsigned(c.K), 0.1, c.emptyFrames);
    const DenseOutputs reference = densePosterior(s);
    const DenseOutputs out = computed(s);
    expectNear(out.means, reference.means, 1e-12, "means");
    expectNear(out.moments, reference.moments, 1e-12, "moments");
    expectNear(out.residuals, reference.residuals, 1e-11, "residuals");
    expectNear(out.filled, reference.filled, 1e-13, "filled");
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstDense,
                         ::testing::Values(DenseCase{"noModesFullyObserved", 7, 4, 0, 0.0, {}},
                                           DenseCase{"noModesWithMissing", 7, 4, 0, 0.3, {2}},
                                           DenseCase{"oneModeFullyObserved", 6, 5, 1, 0.0, {}},
                                           DenseCase{"oneModeWithMissing", 6, 5, 1, 0.3, {0}},
                                           DenseCase{"threeModesFullyObserved", 9, 6, 3, 0.0, {}},
                                           DenseCase{"threeModesWithMissing", 9, 6, 3, 0.25, {3}},
                                           DenseCase{"moreModesThanCoordinates", 2, 3, 6, 0.2, {}},
                                           DenseCase{"eightModes", 41, 3, 8, 0.1, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One point, one mode, worked by hand: R = [1 0 0; 0 1 0], H0 = 0,
// H1 = (1, 0, 0), w = (2, 0) + t, s2 = 1. Then M = (1, 0)', r = (2, 0)',
// A = 2, Sigma = 1/2, mu = 1, E[z^2] = 3/2, e = (2 - 1)^2 + 1/2 = 3/2, and
// the same from the expanded form: 4 - 2*2*1 + 3/2.
TEST(FramePosterior, TinyCaseByHand)
{
    const double W[2] = {2.5, -1.0}, cameraRows[6] = {1, 0, 0, 1, 0, 0}, basis[6] = {0, 0, 0, 1, 0, 0};
    const double translations[2] = {0.5, -1.0};
    double mean = 0, moment = 0, residual = 0, filled[2] = {};
    ASSERT_TRUE(modePosteriorAll(W, cameraRows, basis, 1.0, translations, 1, 1, 1, &mean, &moment, &residual, filled));
    EXPECT_DOUBLE_EQ(mean, 1.0);
    EXPECT_DOUBLE_EQ(moment, 1.5);
    EXPECT_DOUBLE_EQ(residual, 1.5);
    EXPECT_EQ(filled[0], 2.0);
    EXPECT_EQ(filled[1], 0.0);
}

// A frame that observes nothing keeps the prior exactly and predicts every
// point from the mean shape; the other frames are those of a call without it.
TEST(FramePosterior, FrameWithoutObservedPointsKeepsThePrior)
{
    Problem s = makeProblem(5, 3, 2, 0.0, 4);
    const DenseOutputs whole = computed(s);
    for (int32_t p = 0; p < s.P; ++p) wAt(s, p % 2, p, 1) = nan;  // one coordinate suffices
    const DenseOutputs out = computed(s);
    EXPECT_EQ(out.means[2], 0.0);
    EXPECT_EQ(out.means[3], 0.0);
    const size_t rows = 2 * size_t(s.F);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) EXPECT_EQ(out.moments[2 + k + rows * l], k == l ? 1.0 : 0.0);
    EXPECT_EQ(out.residuals[1], 0.0);
    for (int32_t p = 0; p < s.P; ++p)
        for (int r = 0; r < 2; ++r) {
            double predicted = 0.0;
            for (int c = 0; c < 3; ++c) predicted += cameraAt(s, 1, r, c) * s.basis[c + 3 * size_t(p)];
            EXPECT_NEAR(out.filled[r + 2 * (size_t(p) + s.P)], predicted, 1e-14);
        }
    for (int f : {0, 2}) {
        EXPECT_EQ(out.residuals[f], whole.residuals[f]);
        EXPECT_EQ(out.means[2 * f], whole.means[2 * f]);
    }
}

// NaN in one coordinate hides the whole point: the result is that of the
// call with both coordinates NaN, bit for bit, and both are predicted.
TEST(FramePosterior, OneMissingCoordinateHidesThePoint)
{
    Problem one = makeProblem(6, 2, 3, 0.0, 8);
    Problem both = one;
    wAt(one, 1, 4, 0) = nan;
    wAt(both, 0, 4, 0) = wAt(both, 1, 4, 0) = nan;
    const DenseOutputs a = computed(one), b = computed(both);
    EXPECT_TRUE(sameBits(a.means, b.means));
    EXPECT_TRUE(sameBits(a.moments, b.moments));
    EXPECT_TRUE(sameBits(a.residuals, b.residuals));
    EXPECT_TRUE(sameBits(a.filled, b.filled));
    EXPECT_FALSE(std::isnan(a.filled[8]) || std::isnan(a.filled[9]));
}

// The moments are symmetric to the bit, as basisSolve reads both halves.
TEST(FramePosterior, MomentsAreExactlySymmetric)
{
    const Problem s = makeProblem(10, 4, 5, 0.2, 21);
    const DenseOutputs out = computed(s);
    const size_t rows = size_t(s.F) * s.K;
    for (int32_t f = 0; f < s.F; ++f)
        for (int32_t k = 0; k < s.K; ++k)
            for (int32_t l = 0; l < k; ++l)
                EXPECT_EQ(out.moments[f * s.K + k + rows * l], out.moments[f * s.K + l + rows * k]);
}

// Noise-free data and a tiny noise variance s2: the misfit of the mean is
// of order s2^2 and trace(M'M Sigma) = s2 (K - trace(Sigma)) is K s2 to
// many digits, so e = K s2. The expanded form ||r||^2 - 2 r'M mu + ... would
// leave rounding noise of order 1e-13, of either sign, in its place.
TEST(FramePosterior, ResidualOfAnExactFitIsKTimesTheNoiseVariance)
{
    Problem s = makeProblem(30, 20, 4, 0.1, 5, 0.0);
    s.noiseVariance = 1e-16;
    const DenseOutputs out = computed(s);
    const double expected = s.K * s.noiseVariance;
    for (int32_t f = 0; f < s.F; ++f) EXPECT_NEAR(out.residuals[f], expected, 1e-6 * expected) << "frame " << f;
}

// Outputs left out are not written, and the others do not change.
TEST(FramePosterior, OutputsLeftOutChangeNothingElse)
{
    const Problem s = makeProblem(8, 3, 2, 0.2, 9);
    const DenseOutputs all = computed(s);
    std::vector<double> means(all.means.size());
    ASSERT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, means.data(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(sameBits(means, all.means));
    std::vector<double> residuals(all.residuals.size()), filled(all.filled.size());
    ASSERT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, nullptr, nullptr, residuals.data(),
                                 filled.data()));
    EXPECT_TRUE(sameBits(residuals, all.residuals));
    EXPECT_TRUE(sameBits(filled, all.filled));
}

}  // namespace
