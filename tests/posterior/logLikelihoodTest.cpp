// The marginal log-likelihood of modePosteriorAll and modeSmootherAll
// against the dense Gaussian of the observed entries, and its being an
// extra: asking for it changes no other output by a bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "posterior/modePosteriorAll.h"
#include "posterior/modeSmootherAll.h"
#include "tests/posterior/denseLogLikelihood.h"

using namespace posteriorFixtures;

namespace {

// Starting value of each requested likelihood. A call that leaves it unwritten fails the
// EXPECT_NEAR checks, because no comparison with NaN holds.
const double unset = std::numeric_limits<double>::quiet_NaN();

// Passes null for the four array outputs, so the likelihood has to come out without any of them
// being requested. The check is EXPECT_TRUE because gtest's ASSERT macros cannot be used in a
// function that returns a value.
double posteriorLogLikelihood(const Problem& s)
{
    double value = unset;
    EXPECT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, nullptr, nullptr, nullptr, nullptr, &value));
    return value;
}

// As above for the chain, with five null outputs as the smoother also has the lag matrix. The
// default depthPrecision of 0 adds no depth entries to the dense reference it is compared with.
double smootherLogLikelihood(const Problem& s, double a, double depthPrecision = 0.0)
{
    double value = unset;
    EXPECT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                s.translations.data(), a, s.P, s.F, s.K, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &value, depthPrecision));
    return value;
}

// Problems with points missing (one coordinate or both), frames that observe
// nothing, and non-zero translations (makeProblem's); a the chain's.
struct LikelihoodCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there.
    std::string name;
    int32_t P, F, K;
    double missing;
    std::vector<int32_t> emptyFrames;
    // The noise goes to makeProblem, whereas a goes only to the smoother and the dense reference
    // and does not shape the data.
    double a, noise;
};

// gtest finds this overload by argument lookup and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const LikelihoodCase& c, std::ostream* os) { *os << c.name; }

class LogLikelihoodTest : public ::testing::TestWithParam<LikelihoodCase> {};

// Both modules against the dense Gaussian (modePosterior against its a = 0
// case), and the smoother at a = 0 against modePosterior to rounding.
TEST_P(LogLikelihoodTest, MatchesTheDenseGaussian)
{
    const LikelihoodCase& c = GetParam();
    // The seed depends on K alone, so OneMode and OneModeChain pass identical arguments (seed 41)
    // and differ only in a.
    const Problem s = makeProblem(c.P, c.F, c.K, c.missing, 40 + unsigned(c.K), c.noise, c.emptyFrames);
    const double independent = denseLogLikelihood(s, 0.0);
    const double chain = denseLogLikelihood(s, c.a);
    const double posterior = posteriorLogLikelihood(s);
    const double smoother = smootherLogLikelihood(s, c.a);
    // The tolerance is relative, with a floor for small values: a reference of -250 allows 2.5e-8,
    // while a reference of 0, as with nothing observed, allows 1e-10.
    EXPECT_NEAR(posterior, independent, 1e-10 * std::max(1.0, std::fabs(independent)));
    EXPECT_NEAR(smoother, chain, 1e-10 * std::max(1.0, std::fabs(chain)));
    if (c.a == 0.0) {
        // Tighter than the checks against the dense value, since here two modules that should
        // agree at a = 0 are compared with each other. The exact test for 0.0 works because a is a
        // literal from the table.
        EXPECT_NEAR(smoother, posterior, 1e-12 * std::max(1.0, std::fabs(posterior)));
    }
    // With the depth prior's zero depths as further observations of every
    // point in every frame.
    const double withDepth = denseLogLikelihood(s, c.a, 0.7);
    // This also gives the cases without observed points something to measure: NothingObserved has
    // 3 points in 3 frames, hence 9 depth entries.
    EXPECT_NEAR(smootherLogLikelihood(s, c.a, 0.7), withDepth, 1e-10 * std::max(1.0, std::fabs(withDepth)));
    // A chain that correlates the frames gives another likelihood wherever two frames observe a point.
    if (c.a > 0.0 && c.K > 0 && c.F - int32_t(c.emptyFrames.size()) > 1) {
        // The guard leaves out the cases where both values must coincide: a = 0, no modes and so
        // no loadings to correlate, or fewer than two frames with observations. Without this
        // check, a reference that ignored a could go unnoticed.
        EXPECT_GT(std::fabs(chain - independent), 1e-6 * std::fabs(independent));
    }
}

// Most cases with modes come with a = 0 and a = 0.6. The others put the empty frame at either end
// of the chain, where it has only one neighbour, give 3 modes just 2 points, or leave no observed
// entries at all, by emptying each frame or by having F = 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLikelihoodTest,
    ::testing::Values(LikelihoodCase{"NoModes", 5, 4, 0, 0.3, {2}, 0.0, 0.1},
                      LikelihoodCase{"NoModesChain", 5, 4, 0, 0.3, {2}, 0.6, 0.1},
                      LikelihoodCase{"OneMode", 6, 4, 1, 0.25, {1}, 0.0, 0.1},
                      LikelihoodCase{"OneModeChain", 6, 4, 1, 0.25, {1}, 0.6, 0.1},
                      LikelihoodCase{"TwoModes", 5, 5, 2, 0.3, {3}, 0.0, 0.1},
                      LikelihoodCase{"TwoModesChain", 5, 5, 2, 0.3, {3}, 0.6, 0.1},
                      LikelihoodCase{"TwoModesChainFirstFrameEmpty", 4, 4, 2, 0.2, {0}, 0.6, 0.3},
                      LikelihoodCase{"TwoModesChainLastFrameEmpty", 4, 4, 2, 0.2, {3}, 0.6, 0.3},
                      LikelihoodCase{"ThreeModesChainFewPoints", 2, 5, 3, 0.2, {}, 0.6, 0.05},
                      LikelihoodCase{"NothingObserved", 3, 3, 2, 0.0, {0, 1, 2}, 0.6, 0.1},
                      LikelihoodCase{"NoFrames", 3, 0, 1, 0.0, {}, 0.6, 0.1}),
    [](const auto& info) { return info.param.name; });

// Every other output to the bit, with the log-likelihood asked for or not,
// and the log-likelihood alone the same as with every output.
TEST(LogLikelihoodExtra, LeavesTheOtherOutputsUnchanged)
{
    // Frame 2 is empty, so the comparison also covers a frame without observations between
    // observed ones.
    const Problem s = makeProblem(7, 5, 2, 0.25, 9, 0.1, {2});
    const size_t K = size_t(s.K), F = size_t(s.F), P = size_t(s.P);
    struct Outputs {
        std::vector<double> means, moments, residuals, filled, lag;
        double logLikelihood = unset;
    };
    const auto fresh = [&] {
        // Lists only the five arrays, so logLikelihood keeps its NaN initialiser. Each call gets
        // new zeroed arrays and cannot pass on values left by an earlier one.
        return Outputs{std::vector<double>(K * F), std::vector<double>(F * K * K), std::vector<double>(F),
                       std::vector<double>(2 * P * F), std::vector<double>(K * K)};
    };
    const auto sameBits = [](const std::vector<double>& x, const std::vector<double>& y) {
        // memcmp is stricter than ==: it tells 0.0 from -0.0, and it accepts NaNs of equal bits.
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
    };
    const auto expectSame = [&](const Outputs& x, const Outputs& y, bool lag, const char* module) {
        EXPECT_TRUE(sameBits(x.means, y.means)) << module;
        EXPECT_TRUE(sameBits(x.moments, y.moments)) << module;
        EXPECT_TRUE(sameBits(x.residuals, y.residuals)) << module;
        EXPECT_TRUE(sameBits(x.filled, y.filled)) << module;
        // modePosteriorAll has no lag output, so only the smoother's calls ask for this
        // comparison.
        if (lag) {
            EXPECT_TRUE(sameBits(x.lag, y.lag)) << module;
        }
    };

    Outputs plain = fresh(), with = fresh();
    ASSERT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, plain.means.data(), plain.moments.data(),
                                 plain.residuals.data(), plain.filled.data()));
    // Same inputs as the call before, plus the trailing pointer; any difference in the arrays must
    // come from asking for the likelihood.
    ASSERT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, with.means.data(), with.moments.data(),
                                 with.residuals.data(), with.filled.data(), &with.logLikelihood));
    expectSame(plain, with, false, "modePosterior");
    const double alone = posteriorLogLikelihood(s);
    // Compared by bits, not by tolerance: leaving out the other outputs must not alter a single
    // operation that leads to the likelihood.
    EXPECT_EQ(std::memcmp(&alone, &with.logLikelihood, sizeof(double)), 0);

    // Runs the smoother both with independent frames and with a correlated chain, since a = 0
    // removes the coupling between frames.
    for (double a : {0.0, 0.6}) {
        Outputs chainPlain = fresh(), chainWith = fresh();
        ASSERT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                    s.translations.data(), a, s.P, s.F, s.K, chainPlain.means.data(),
                                    chainPlain.moments.data(), chainPlain.residuals.data(), chainPlain.filled.data(),
                                    chainPlain.lag.data()));
        ASSERT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                    s.translations.data(), a, s.P, s.F, s.K, chainWith.means.data(),
                                    chainWith.moments.data(), chainWith.residuals.data(), chainWith.filled.data(),
                                    chainWith.lag.data(), &chainWith.logLikelihood));
        // Here lag is included, so the K x K matrix must also be unaffected by the request.
        expectSame(chainPlain, chainWith, true, "modeSmoother");
        const double chainAlone = smootherLogLikelihood(s, a);
        EXPECT_EQ(std::memcmp(&chainAlone, &chainWith.logLikelihood, sizeof(double)), 0) << "a = " << a;
    }
}

}  // namespace
