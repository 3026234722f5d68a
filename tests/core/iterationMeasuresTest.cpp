// The stop rule's distance estimate and the chain coefficient's update on
// cases worked by hand, the latter also against a fine grid of its
// objective.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "reconstructShape/core/fit/stage.h"
#include "reconstructShape/core/fit/step.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

struct DistanceCase {
    const char* name;
    std::vector<double> values;
    size_t window;
    double expected;
};

TEST(DistanceToFixedPoint, HandComputedCases)
{
    const DistanceCase cases[] = {
        // Too short: n <= 2 window.
        {"two windows not yet complete", {4, 2, 1, 0.5}, 2, inf},
        // Geometric, ratio 1/2 per step: D1 = 2, D2 = 1, r = 1/2, 1 * 0.5 / 0.5 = 1,
        // the exact remaining change 1 (1 -> 0.5 -> ... -> 0).
        {"halving per step", {8, 4, 2, 1}, 1, 1},
        // Only the last three values matter: D1 = |2 - 5| = 3, D2 = |1 - 2| = 1,
        // r = 1/3, 1 * (1/3) / (2/3) = 0.5.
        {"only the last two windows read", {100, -7, 5, 2, 1}, 1, 0.5},
        // Windows of two: D1 = |6 - 10|, D2 = |5 - 6| with values 10, x, 6, x, 5.
        {"net change over a window, zig-zag inside ignored", {10, 0, 6, 30, 5}, 2, 1.0 / 3},
        {"no change left", {3, 2, 1, 1}, 1, 0},
        {"changes that do not shrink", {1, 2, 4}, 1, inf},
        {"equal changes", {1, 2, 3}, 1, inf},
        {"a step after a standstill", {1, 1, 2}, 1, inf},  // D1 = 0: r = Inf
        {"NaN in the changes", {1, std::nan(""), 2}, 1, inf},
        // Changes at the rounding level (1e-3 here) that do not shrink: the
        // limit is reached as closely as the values are computed.
        {"cycling within the rounding", {1, 1.0005, 1, 1.0005, 1}, 1, 0},
        // D1 = 0.002 above it: r = 1/4 and 0.0005 (1/4) / (3/4) remains.
        {"one change above the rounding", {1, 1.002, 1.0015}, 1, 0.0005 / 3},
    };
    for (const DistanceCase& c : cases) {
        const double d = distanceToFixedPoint(c.values.data(), c.values.size(), c.window, 1e-3);
        if (std::isinf(c.expected)) {
            EXPECT_TRUE(std::isinf(d) && d > 0) << c.name << ": " << d;
        } else {
            EXPECT_NEAR(d, c.expected, 1e-15) << c.name;
        }
    }
}

// The objective temporalCoefficient maximises, for moments summarised by n, S00, S11, S10.
double objective(double a, double n, double S00, double S11, double S10)
{
    return -(n / 2) * std::log(1 - a * a) - (S11 - 2 * a * S10 + a * a * S00) / (2 * (1 - a * a));
}

// coeffMoments (F*K x K) with frame f's E[z z'] = diag(traces[f] / K) and
// lag moments diag(S10 / K).
struct Moments {
    std::vector<double> coeff, lag;
};

Moments diagonalMoments(const std::vector<double>& traces, int K, double S10)
{
    const int F = static_cast<int>(traces.size());
    Moments m{std::vector<double>(static_cast<size_t>(F) * K * K, 0.0), std::vector<double>(K * K, 0.0)};
    for (int f = 0; f < F; ++f)
        for (int k = 0; k < K; ++k) m.coeff[(f * K + k) + static_cast<size_t>(F) * K * k] = traces[f] / K;
    for (int k = 0; k < K; ++k) m.lag[k + K * k] = S10 / K;
    return m;
}

struct CoefficientCase {
    const char* name;
    std::vector<double> traces;  // per frame
    int K;
    double S10;
};

TEST(TemporalCoefficient, IsTheLargestOfTheObjectiveOnAFineGrid)
{
    const CoefficientCase cases[] = {
        {"strongly correlated chain", {1, 1, 1, 1, 1}, 1, 3.6},
        {"weakly correlated chain", {1, 1.2, 0.9, 1.1}, 1, 0.6},
        {"two modes", {2, 2.4, 1.8, 2.2, 2.0, 2.1}, 2, 4.0},
        {"anticorrelated moments give 0", {1, 1, 1, 1}, 1, -1.5},
        {"frozen chain runs to the limit", {1, 1, 1, 1, 1, 1}, 1, 5.0},
        {"uncorrelated moments", {1, 1, 1}, 1, 0},
    };
    for (const CoefficientCase& c : cases) {
        const int F = static_cast<int>(c.traces.size());
        const Moments m = diagonalMoments(c.traces, c.K, c.S10);
        const double a = temporalCoefficient(m.coeff.data(), m.lag.data(), c.K, F);
        double S00 = 0, S11 = 0;
        for (int f = 0; f < F; ++f) {
            if (f < F - 1) S00 += c.traces[f];
            if (f > 0) S11 += c.traces[f];
        }
        const double n = (F - 1.0) * c.K;
        ASSERT_GE(a, 0) << c.name;
        ASSERT_LE(a, 0.9999) << c.name;
        const double best = objective(a, n, S00, S11, c.S10);
        for (int i = 0; i <= 99990; ++i) {
            const double g = i * 1e-5;
            ASSERT_LE(objective(g, n, S00, S11, c.S10), best + 1e-9 * std::fabs(best)) << c.name << " at " << g;
        }
    }
}

TEST(TemporalCoefficient, HandComputedRoots)
{
    // F = 2, K = 1: n = 1, S00 = S11 = 1, the cubic a^3 - S10 a^2 + a - S10
    // = (a^2 + 1)(a - S10): its one real root is S10.
    {
        const Moments m = diagonalMoments({1, 1}, 1, 0.5);
        EXPECT_NEAR(temporalCoefficient(m.coeff.data(), m.lag.data(), 1, 2), 0.5, 1e-14);
    }
    // The same chain with S10 = 0: the root 0 (a trailing zero coefficient).
    {
        const Moments m = diagonalMoments({1, 1}, 1, 0);
        EXPECT_EQ(temporalCoefficient(m.coeff.data(), m.lag.data(), 1, 2), 0);
    }
    // The root beyond 1 is clamped to the limit.
    {
        const Moments m = diagonalMoments({1, 1}, 1, 1.5);
        EXPECT_EQ(temporalCoefficient(m.coeff.data(), m.lag.data(), 1, 2), 0.9999);
    }
    // One frame: n = 0 and no lag, the objective -S11 / (2 (1 - a^2)) with
    // S11 = 0 is flat: 0, the first candidate, wins the tie.
    {
        const Moments m = diagonalMoments({1}, 1, 0);
        EXPECT_EQ(temporalCoefficient(m.coeff.data(), m.lag.data(), 1, 1), 0);
    }
    // The off-diagonal moments do not enter: only traces do.
    {
        Moments m = diagonalMoments({2, 2, 2}, 2, 2.0);
        const double plain = temporalCoefficient(m.coeff.data(), m.lag.data(), 2, 3);
        m.coeff[1 + 6 * 0] = 0.7;  // row 1 (frame 0, mode 1), column 0
        m.lag[2] = -0.3;           // lag (0, 1)
        EXPECT_EQ(temporalCoefficient(m.coeff.data(), m.lag.data(), 2, 3), plain);
    }
}

}  // namespace
