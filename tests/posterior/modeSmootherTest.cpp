// The mode smoother's core against independent references: with a = 0
// against modePosterior, whose frames are independent; with a > 0 against
// the joint Gaussian posterior of all frames solved densely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "posterior/modePosteriorAll.h"
#include "posterior/modeSmootherAll.h"
#include "tests/posterior/denseJointPosterior.h"

using namespace posteriorFixtures;

namespace {

// The five outputs of modeSmootherAll, all requested.
struct SmootherOutputs {
    DenseOutputs outputs;
    std::vector<double> lagMoments;
};

SmootherOutputs smoothed(const Problem& s, double a)
{
    const size_t K = size_t(s.K), F = size_t(s.F);
    SmootherOutputs out{{std::vector<double>(K * F), std::vector<double>(F * K * K), std::vector<double>(F),
                         std::vector<double>(2 * size_t(s.P) * F)},
                        std::vector<double>(K * K, -1.0)};
    EXPECT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                s.translations.data(), a, s.P, s.F, s.K, out.outputs.means.data(),
                                out.outputs.moments.data(), out.outputs.residuals.data(), out.outputs.filled.data(),
                                out.lagMoments.data()));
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

// Sigma_f = E[zz']_f - mu_f mu_f', frame after frame, from the smoother's outputs.
std::vector<double> covariancesOf(const DenseOutputs& out, int32_t F, int32_t K)
{
    std::vector<double> sigma(size_t(F) * K * K);
    const size_t rows = size_t(F) * K;
    for (int32_t f = 0; f < F; ++f)
        for (int32_t l = 0; l < K; ++l)
            for (int32_t k = 0; k < K; ++k)
                sigma[size_t(K) * K * f + k + size_t(K) * l] =
                    out.moments[size_t(K) * f + k + rows * l] - out.means[size_t(K) * f + k] * out.means[size_t(K) * f + l];
    return sigma;
}

void expectSymmetricMoments(const DenseOutputs& out, int32_t F, int32_t K)
{
    const size_t rows = size_t(F) * K;
    for (int32_t f = 0; f < F; ++f)
        for (int32_t k = 0; k < K; ++k)
            for (int32_t l = 0; l < k; ++l)
                EXPECT_EQ(out.moments[size_t(K) * f + k + rows * l], out.moments[size_t(K) * f + l + rows * k])
                    << "frame " << f;
}

// a = 0 is modePosterior's prior: every output is modePosterior's to
// rounding, and the lag moments are sum_f mu_f mu_{f-1}'. The data have
// missing entries and a frame that observes nothing.
TEST(ModeSmoother, WithoutCorrelationEqualsModePosterior)
{
    const Problem s = makeProblem(9, 6, 3, 0.25, 17, 0.1, {2});
    const SmootherOutputs out = smoothed(s, 0.0);
    DenseOutputs reference{std::vector<double>(out.outputs.means.size()), std::vector<double>(out.outputs.moments.size()),
                           std::vector<double>(out.outputs.residuals.size()), std::vector<double>(out.outputs.filled.size())};
    ASSERT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), s.P, s.F, s.K, reference.means.data(), reference.moments.data(),
                                 reference.residuals.data(), reference.filled.data()));
    expectNear(out.outputs.means, reference.means, 1e-13, "means");
    expectNear(out.outputs.moments, reference.moments, 1e-13, "moments");
    expectNear(out.outputs.residuals, reference.residuals, 1e-12, "residuals");
    expectNear(out.outputs.filled, reference.filled, 1e-13, "filled");
    // The frame that observes nothing has the prior exactly.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out.outputs.means[6 + k], 0.0);
    EXPECT_EQ(out.outputs.residuals[2], 0.0);

    const size_t K = 3;
    std::vector<double> lag(K * K, 0.0);
    for (size_t f = 1; f < size_t(s.F); ++f)
        for (size_t l = 0; l < K; ++l)
            for (size_t k = 0; k < K; ++k) lag[k + K * l] += reference.means[K * f + k] * reference.means[K * (f - 1) + l];
    expectNear(out.lagMoments, lag, 1e-13, "lag moments");
}

struct JointCase {
    const char* name;
    double a;
    int32_t P, F, K;
    double missing;
    std::vector<int32_t> emptyFrames;
};
void PrintTo(const JointCase& c, std::ostream* os) { *os << c.name; }

class AgainstDenseJoint : public ::testing::TestWithParam<JointCase> {};

// Means, every frame's marginal covariance, the summed lag-one
// cross-moments, the residuals under the marginals and the completed points
// are those of the dense joint posterior; the moments are exactly symmetric.
TEST_P(AgainstDenseJoint, EveryOutputMatches)
{
    const JointCase& c = GetParam();
    const Problem s = makeProblem(c.P, c.F, c.K, c.missing, 29 + unsigned(c.F), 0.3, c.emptyFrames);
    const DenseJoint reference = denseJointPosterior(s, c.a);
    const SmootherOutputs out = smoothed(s, c.a);
    expectNear(out.outputs.means, reference.outputs.means, 1e-10, "means");
    expectNear(covariancesOf(out.outputs, s.F, s.K), reference.covariances, 1e-10, "marginal covariances");
    expectNear(out.outputs.moments, reference.outputs.moments, 1e-10, "moments");
    expectNear(out.lagMoments, reference.lagMoments, 1e-10, "lag moments");
    expectNear(out.outputs.residuals, reference.outputs.residuals, 1e-9, "residuals");
    expectNear(out.outputs.filled, reference.outputs.filled, 1e-11, "filled");
    expectSymmetricMoments(out.outputs, s.F, s.K);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgainstDenseJoint,
    ::testing::Values(JointCase{"strongCorrelation", 0.9, 6, 5, 2, 0.3, {}},
                      JointCase{"nearlyConstant", 0.999, 6, 5, 2, 0.3, {}},
                      JointCase{"unobservedFramesInsideAndAtTheEnds", 0.9, 6, 7, 2, 0.3, {0, 3, 6}},
                      JointCase{"weakCorrelationThreeModes", 0.3, 8, 6, 3, 0.2, {2}},
                      JointCase{"moreModesThanCoordinates", 0.8, 2, 4, 5, 0.0, {}},
                      JointCase{"oneFrame", 0.9, 6, 1, 2, 0.3, {}},
                      JointCase{"noModes", 0.9, 5, 4, 0, 0.3, {}},
                      JointCase{"nothingObserved", 0.95, 4, 5, 2, 0.0, {0, 1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Outputs left out are not written, and the others do not change.
TEST(ModeSmoother, OutputsLeftOutChangeNothingElse)
{
    const Problem s = makeProblem(8, 5, 2, 0.2, 9);
    const SmootherOutputs all = smoothed(s, 0.7);
    std::vector<double> means(all.outputs.means.size()), lag(all.lagMoments.size());
    ASSERT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                s.translations.data(), 0.7, s.P, s.F, s.K, means.data(), nullptr, nullptr, nullptr,
                                lag.data()));
    EXPECT_EQ(means, all.outputs.means);
    EXPECT_EQ(lag, all.lagMoments);
    std::vector<double> residuals(all.outputs.residuals.size());
    ASSERT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                s.translations.data(), 0.7, s.P, s.F, s.K, nullptr, nullptr, residuals.data(), nullptr,
                                nullptr));
    EXPECT_EQ(residuals, all.outputs.residuals);
}

// The forward pass's projections kept for the residuals (a budget that
// holds them) or formed again (a budget of nothing): the same bits in every
// output, with and without the log-likelihood (whose misfit must then leave
// a kept r_f as it is) and the depth prior, with frames that observe
// nothing and with an entry count that is not a multiple of four.
TEST(ModeSmoother, KeptProjectionsChangeNoBit)
{
    struct Case {
        int32_t P, F, K;
        double missing, a, depthPrecision;
        std::vector<int32_t> emptyFrames;
        bool logLikelihood;
    };
    const Case cases[] = {{7, 9, 3, 0.2, 0.8, 0.0, {0, 4}, true},  {8, 6, 5, 0.0, 0.5, 0.0, {}, false},
                          {5, 7, 2, 0.3, 0.9, 2.0, {6}, true},     {9, 5, 1, 0.1, 0.0, 0.5, {}, true},
                          {6, 4, 4, 0.2, 0.95, 0.0, {1, 2}, true}};
    for (const Case& c : cases) {
        const Problem s = makeProblem(c.P, c.F, c.K, c.missing, 41 + unsigned(c.P), 0.3, c.emptyFrames);
        const size_t K = size_t(c.K), F = size_t(c.F);
        std::vector<double> outputs[2][5];
        double logLikelihood[2] = {0.0, 0.0};
        const size_t budgets[2] = {0, SIZE_MAX};
        for (int b = 0; b < 2; ++b) {
            std::vector<double>* out = outputs[b];
            out[0].assign(K * F, -1.0);
            out[1].assign(F * K * K, -1.0);
            out[2].assign(F, -1.0);
            out[3].assign(2 * size_t(c.P) * F, -1.0);
            out[4].assign(K * K, -1.0);
            ASSERT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                        s.translations.data(), c.a, s.P, s.F, s.K, out[0].data(), out[1].data(),
                                        out[2].data(), out[3].data(), out[4].data(),
                                        c.logLikelihood ? &logLikelihood[b] : nullptr, c.depthPrecision, budgets[b]));
        }
        for (int o = 0; o < 5; ++o) {
            ASSERT_EQ(outputs[0][o].size(), outputs[1][o].size());
            EXPECT_EQ(0, std::memcmp(outputs[0][o].data(), outputs[1][o].data(), outputs[0][o].size() * sizeof(double)))
                << "output " << o << ", P = " << c.P << ", K = " << c.K;
        }
        EXPECT_EQ(0, std::memcmp(&logLikelihood[0], &logLikelihood[1], sizeof(double))) << "P = " << c.P;
        // Nonzero residuals: the comparison above is not one of untouched outputs.
        EXPECT_GT(largest(outputs[1][2]), 0.0) << "P = " << c.P;
    }
}

}  // namespace
