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
#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Draws small random fitting problems and checks three things on them: the analytic gradient, the
// re-expression of the modes, and the curvature against its inverse. The tests run once per
// GradientCase, which picks the priors, the mode count and the share of missing entries. They
// build a RandomProblem, allocate a LikelihoodWork for it and call likelihoodGradient first,
// because expandCoefficients and factorCurvature are then handed the same state and work. Seeds
// are fixed, so a failure repeats on the same numbers.
struct GradientCase {
    const char* name;
    bool temporalPrior;
    int32_t modes;
    double missingFraction;
    double depthPrecision;  // the depth prior's, 0 for none
    double cameraPrecision = 0;  // the camera-motion prior's, 0 for none
};

// Random parameters and random tracks of P = 6 points in F = 5 frames at
// the case's mode count, prior and share of missing entries (frame 0 sees
// every point, so every point is seen somewhere).
class RandomProblem {
public:
    static constexpr int32_t P = 6, F = 5;

    // The tracks are drawn independently of the state, so the parameters are not a fit to them and
    // the gradient is not close to zero. The draws share one generator: adding or reordering one
    // changes the numbers that follow it.
    RandomProblem(const GradientCase& c, unsigned seed, double noiseVariance, double a, double spread)
    {
        const int32_t K = c.modes;
        std::mt19937 rng(seed);
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> uniform;
        ok = allocatePathState(P, F, K, &state);
        state.modes = K;
        for (double& q : state.Q) q = normal(rng);
        // Normalised in place, and before the camera rows are computed, so that rows and
        // quaternions describe the same rotations.
        unitQuaternions(state.Q.data(), F, state.Q.data());
        cameraRowsFromQuaternions(state.Q.data(), F, state.cameraRows.data());
        for (double& b : state.basis) b = normal(rng);
        centreBasisPart(P, K, state.basis.data());
        for (double& t : state.translations) t = 0.3 * normal(rng);
        state.noiseVariance = noiseVariance;
        // Without the temporal prior or without modes there is no chain for a to describe, so it
        // stays 0.
        state.a = c.temporalPrior && K > 0 ? a : 0;
        double observedCount = 0;
        for (int32_t f = 0; f < F; ++f) {
            for (int32_t p = 0; p < P; ++p) {
                // The test on f comes first, so frame 0 uses no uniform draw. A missingFraction of
                // 0 keeps every point, since the draws are never negative.
                const bool seen = f == 0 || uniform(rng) >= c.missingFraction;
                observed[p + P * f] = seen ? 1 : 0;
                // Missing entries are NAN, so arithmetic that wrongly used one would spoil the
                // sums and fail the comparisons. Coordinate r = 1 of point 1 in frame 2 sits at 1
                // + 2 * (1 + 6 * 2) = 27.
                for (int r = 0; r < 2; ++r) W[r + 2 * (p + P * f)] = seen ? spread * normal(rng) : NAN;
                counts[f] += seen ? 1 : 0;
                observedCount += seen ? 1 : 0;
            }
        }
        options.temporalPrior = c.temporalPrior;
        problem.options = &options;
        // PathData receives pointers into this object's own vectors, so the RandomProblem has to
        // outlive any use of problem. observedCount counts points, not coordinates: 30 when
        // nothing is missing.
        problem.data = PathData{W.data(), observed.data(), counts.data(), order.data(), P, F, observedCount};
        problem.data.depthPrecision = c.depthPrecision;
        problem.data.cameraPrecision = c.cameraPrecision;
    }
    // A copy's problem would still point at the original's vectors and options.
    RandomProblem(const RandomProblem&) = delete;
    RandomProblem& operator=(const RandomProblem&) = delete;

    // Holds what allocatePathState returned, as a constructor cannot return it; the tests assert
    // it before going on.
    bool ok = false;
    PathState state;
    std::vector<double> W = std::vector<double>(2 * P * F);
    std::vector<uint8_t> observed = std::vector<uint8_t>(P * F, 1);
    std::vector<double> counts = std::vector<double>(F, 0);
    std::vector<int32_t> order = std::vector<int32_t>(F);
    ReconstructionOptions options;
    FitProblem problem;
};

class LikelihoodGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(LikelihoodGradient, MatchesCentralDifferences)
{
    const GradientCase& c = GetParam();
    const int32_t P = RandomProblem::P, F = RandomProblem::F, K = c.modes;
    RandomProblem r(c, 3, 0.4, 0.6, 2);
    ASSERT_TRUE(r.ok);
    PathState& state = r.state;
    const FitProblem& problem = r.problem;
    std::mt19937 rng(4);
    std::normal_distribution<double> normal;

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
    // Log-likelihood at the state moved by h times the direction. The moved parameters go into
    // their own PathState, since both sides of a difference must start from the same state.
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
    // Mixed directions exercise all parts of the gradient at once, the basis included. A single
    // basis coordinate would not be centred, which is why the basis is missing from the loop
    // below.
    for (int i = 0; i < 6; ++i) {
        std::vector<double> d(layout.count);
        for (double& x : d) x = normal(rng);
        centreBasisPart(P, K, d.data());
        if (!temporal) d[layout.temporal] = 0;
        directions.push_back(d);
    }
    // Relies on the layout putting the basis first and the rotations right after it.
    for (size_t i = layout.rotations; i < layout.count; ++i) {
        if (i == layout.temporal && !temporal) continue;
        std::vector<double> d(layout.count, 0.0);
        d[i] = 1;
        directions.push_back(d);
    }
    for (const std::vector<double>& d : directions) {
        // Truncation error shrinks with h squared, about 1e-10, while rounding error grows as h
        // falls, about 1e-11 times the log-likelihood. Both stay well under the tolerance.
        const double h = 1e-5;
        const double difference = (logLikelihoodAlong(d, h) - logLikelihoodAlong(d, -h)) / (2 * h);
        double predicted = 0;
        // The slope along d is the dot product of gradient and direction.
        for (size_t i = 0; i < layout.count; ++i) predicted += gradient[i] * d[i];
        // Absolute near zero and relative for large slopes: a difference of 50 allows 5.1e-5.
        EXPECT_NEAR(predicted, difference, 1e-6 * (1 + std::fabs(difference)));
    }
}

// Re-expressing the modes so that the coefficients' posterior fits their
// prior keeps the shapes the posterior means make and never lowers the
// log-likelihood (an EM step in the prior's mean and covariance); from
// random parameters it raises it.
TEST_P(LikelihoodGradient, ExpandingTheCoefficientsKeepsTheShapesAndRaisesTheLikelihood)
{
    const GradientCase& c = GetParam();
    if (c.modes == 0) GTEST_SKIP() << "no modes to re-express";
    const int32_t P = RandomProblem::P, F = RandomProblem::F, K = c.modes;
    RandomProblem r(c, 5, 0.2, 0.5, 3);
    ASSERT_TRUE(r.ok);
    PathState& state = r.state;
    const FitProblem& problem = r.problem;
    PathState expanded;
    ASSERT_TRUE(allocatePathState(P, F, K, &expanded));
    LikelihoodWork work;
    ASSERT_TRUE(allocateLikelihoodWork(problem.data, K, &work));
    std::vector<double> gradient(parameterLayout(P, F, K).count);
    LikelihoodValue before, after;
    ASSERT_TRUE(likelihoodGradient(problem, &state, &work, gradient.data(), &before));
    // Has to run before work is reused for the expanded state below, because it needs the work
    // belonging to state.
    ASSERT_TRUE(expandCoefficients(state, work, P, F, c.temporalPrior, &expanded));
    const size_t values = 3 * size_t(P);
    for (int32_t f = 0; f < F; ++f) {
        for (size_t i = 0; i < values; ++i) {
            double own = state.basis[i], moved = expanded.basis[i];
            for (int32_t k = 0; k < K; ++k) {
                // Block 0 of the basis is the mean shape and mode k is block k + 1. With 18 values
                // per block, value 4 of mode 1 is at 4 + 18 * 2 = 40.
                own += state.coeffMeans[k + K * f] * state.basis[i + values * (k + 1)];
                moved += expanded.coeffMeans[k + K * f] * expanded.basis[i + values * (k + 1)];
            }
            EXPECT_NEAR(moved, own, 1e-12 * (1 + std::fabs(own)));
        }
    }
    ASSERT_TRUE(likelihoodGradient(problem, &expanded, &work, gradient.data(), &after));
    EXPECT_GT(after.logLikelihood, before.logLikelihood);
}

// The curvature and its inverse, as the fit and the uncertainty apply them,
// undo each other (on centred basis parts, the parameters' own).
TEST_P(LikelihoodGradient, CurvatureTimesItsInverseIsTheIdentity)
{
    const GradientCase& c = GetParam();
    const int32_t P = RandomProblem::P, F = RandomProblem::F, K = c.modes;
    RandomProblem r(c, 9, 0.2, 0.5, 3);
    ASSERT_TRUE(r.ok);
    const FitProblem& problem = r.problem;
    LikelihoodWork work;
    ASSERT_TRUE(allocateLikelihoodWork(problem.data, K, &work));
    const ParameterLayout layout = parameterLayout(P, F, K);
    std::vector<double> gradient(layout.count);
    LikelihoodValue value;
    ASSERT_TRUE(likelihoodGradient(problem, &r.state, &work, gradient.data(), &value));
    // Comes after likelihoodGradient has filled work and before the two apply calls, which take
    // the same work.
    factorCurvature(problem, r.state, &work);
    std::mt19937 rng(3);
    std::normal_distribution<double> normal;
    std::vector<double> v(layout.count);
    for (double& x : v) x = normal(rng);
    centreBasisPart(P, K, v.data());
    // Where a is not a parameter its entry is zeroed, as in the gradient test's directions.
    if (!temporalParameter(r.state, F, c.temporalPrior)) v[layout.temporal] = 0;
    std::vector<double> back = v;
    // Both calls overwrite back, so v keeps the original for comparison.
    applyCurvature(problem, r.state, &work, back.data());
    applyInverseCurvature(problem, r.state, &work, back.data());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(back[i], v[i], 1e-9 * (1 + std::fabs(v[i]))) << i;
}

// Cases that leave out the last value get cameraPrecision 0. The names become part of the test
// names, so GoogleTest needs them unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LikelihoodGradient,
                         ::testing::Values(GradientCase{"temporal", true, 2, 0.0, 0.0},
                                           GradientCase{"frameByFrame", false, 2, 0.0, 0.0},
                                           GradientCase{"temporalMissing", true, 2, 0.3, 0.0},
                                           GradientCase{"rigid", true, 0, 0.2, 0.0},
                                           GradientCase{"depthPrior", true, 2, 0.3, 0.7},
                                           GradientCase{"rigidDepthPrior", true, 0, 0.0, 0.7},
                                           GradientCase{"cameraPrior", true, 2, 0.3, 0.0, 40.0}),
                         [](const ::testing::TestParamInfo<GradientCase>& info) { return info.param.name; });

}  // namespace
