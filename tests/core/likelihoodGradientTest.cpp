// The exact log-likelihood's gradient against central differences of the
// log-likelihood itself, along the parameters the quasi-Newton fit moves:
// the basis (centred), every frame's rotation vector, the translations,
// log s2 and atanh(a), with and without the temporal prior and with
// missing entries.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "reconstructShape/core/fit/fitState.h"
#include "reconstructShape/core/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

struct GradientCase {
    const char* name;
    bool temporalPrior;
    int32_t modes;
    double missingFraction;
};

class LikelihoodGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(LikelihoodGradient, MatchesCentralDifferences)
{
    const GradientCase& c = GetParam();
    const int32_t P = 6, F = 5, K = c.modes;
    std::mt19937 rng(3);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    PathState state;
    ASSERT_TRUE(allocatePathState(P, F, K, &state));
    state.modes = K;
    for (double& q : state.Q) q = normal(rng);
    unitQuaternions(state.Q.data(), F, state.Q.data());
    cameraRowsFromQuaternions(state.Q.data(), F, state.cameraRows.data());
    for (double& b : state.basis) b = normal(rng);
    centreBasisPart(P, K, state.basis.data());
    for (double& t : state.translations) t = 0.3 * normal(rng);
    state.noiseVariance = 0.4;
    state.a = c.temporalPrior && K > 0 ? 0.6 : 0;
    std::vector<double> W(2 * P * F);
    std::vector<uint8_t> observed(P * F, 1);
    std::vector<double> counts(F, 0);
    double observedCount = 0;
    for (int32_t f = 0; f < F; ++f) {
        for (int32_t p = 0; p < P; ++p) {
            // Frame 0 sees everything, so every point is seen somewhere.
            const bool seen = f == 0 || uniform(rng) >= c.missingFraction;
            observed[p + P * f] = seen ? 1 : 0;
            for (int r = 0; r < 2; ++r) W[r + 2 * (p + P * f)] = seen ? 2 * normal(rng) : NAN;
            counts[f] += seen ? 1 : 0;
            observedCount += seen ? 1 : 0;
        }
    }
    std::vector<int32_t> order(F);
    ReconstructionOptions options;
    options.temporalPrior = c.temporalPrior;
    FitProblem problem;
    problem.options = &options;
    problem.data.W = W.data();
    problem.data.observed = observed.data();
    problem.data.pointCounts = counts.data();
    problem.data.order = order.data();
    problem.data.P = P;
    problem.data.F = F;
    problem.data.observedCount = observedCount;

    LikelihoodWork work;
    ASSERT_TRUE(allocateLikelihoodWork(problem.data, K, &work));
    const ParameterLayout layout = parameterLayout(P, F, K);
    std::vector<double> gradient(layout.count), ignored(layout.count);
    LikelihoodValue value;
    ASSERT_TRUE(likelihoodGradient(problem, &state, &work, gradient.data(), &value));

    PathState moved;
    ASSERT_TRUE(allocatePathState(P, F, K, &moved));
    LikelihoodWork movedWork;
    ASSERT_TRUE(allocateLikelihoodWork(problem.data, K, &movedWork));
    auto logLikelihoodAlong = [&](const std::vector<double>& direction, double h) {
        std::vector<double> step(direction);
        for (double& s : step) s *= h;
        moveState(state, step.data(), P, F, c.temporalPrior, &moved);
        LikelihoodValue at;
        EXPECT_TRUE(likelihoodGradient(problem, &moved, &movedWork, ignored.data(), &at));
        return at.logLikelihood;
    };
    const bool temporal = temporalParameter(state, F, c.temporalPrior);
    // Random directions (the basis part centred), then every single
    // parameter outside the basis.
    std::vector<std::vector<double>> directions;
    for (int i = 0; i < 6; ++i) {
        std::vector<double> d(layout.count);
        for (double& x : d) x = normal(rng);
        centreBasisPart(P, K, d.data());
        if (!temporal) d[layout.temporal] = 0;
        directions.push_back(d);
    }
    for (size_t i = layout.rotations; i < layout.count; ++i) {
        if (i == layout.temporal && !temporal) continue;
        std::vector<double> d(layout.count, 0.0);
        d[i] = 1;
        directions.push_back(d);
    }
    for (const std::vector<double>& d : directions) {
        const double h = 1e-5;
        const double difference = (logLikelihoodAlong(d, h) - logLikelihoodAlong(d, -h)) / (2 * h);
        double predicted = 0;
        for (size_t i = 0; i < layout.count; ++i) predicted += gradient[i] * d[i];
        EXPECT_NEAR(predicted, difference, 1e-6 * (1 + std::fabs(difference)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LikelihoodGradient,
                         ::testing::Values(GradientCase{"temporal", true, 2, 0.0},
                                           GradientCase{"frameByFrame", false, 2, 0.0},
                                           GradientCase{"temporalMissing", true, 2, 0.3},
                                           GradientCase{"rigid", true, 0, 0.2}),
                         [](const ::testing::TestParamInfo<GradientCase>& info) { return info.param.name; });

}  // namespace
