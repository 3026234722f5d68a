// One frame's descent: where it stops, what it leaves in the frame's slot
// and when it records its cost.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rotation/descendFrame.h"
#include "rotation/frameCost.h"
#include "tests/rotation/rotationFixtures.h"

using namespace rotationFixtures;

namespace {

struct Outcome {
    Quat slot;
    double cost;
};

// Descends slot 1 from the start in slot 0, with the given recorded cost.
Outcome descend(const Moments& m, const Quat& start, double recorded)
{
    double quats[8] = {start[0], start[1], start[2], start[3], 9, 9, 9, 9};
    double costs[2] = {-5.0, recorded};
    double projRows[6], projRowsJac[24], projGram[9], projGramJac[36], trialQuat[4], gradient[4];
    descendFrame(m.energy, m.shapeScatter.data(), m.crossScatter.data(), costs, quats, 1, 0, projRows, projRowsJac,
                 projGram, projGramJac, trialQuat, gradient);
    EXPECT_EQ(costs[0], -5.0) << "only the frame's own cost entry may change";
    for (int k = 0; k < 4; ++k) EXPECT_EQ(quats[k], start[k]) << "the start slot is only read";
    return {{quats[4], quats[5], quats[6], quats[7]}, costs[1]};
}

double costAt(const Quat& q, const Moments& m)
{
    double rows[6], gram[9];
    return frameCost(q.data(), m.energy, m.shapeScatter.data(), m.crossScatter.data(), rows, gram);
}

double squaredGradientAt(const Quat& q, const Moments& m)
{
    double rows[6], rowsJac[24], gram[9], gramJac[36], g[4];
    frameCostGradient(q.data(), g, m.energy, m.shapeScatter.data(), m.crossScatter.data(), rows, rowsJac, gram,
                      gramJac);
    return g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3];
}

double lengthOf(const Quat& q) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]); }

// Starts the descent keeps exactly: already converged (negligible gradient
// or cost), or near the truth on pixel-scale data, where even the smallest
// trial step, 2^-19, overshoots.
struct KeptStartCase {
    std::string name;
    Moments moments;
    Quat start;
};

std::vector<KeptStartCase> keptStartCases()
{
    const Sequence unit = makeSequence(10, 1, 21);
    const Sequence pixels = makeSequence(40, 1, 22, 300.0, 0.5);
    const Quat t = unit.truth[0];
    const Quat p = pixels.truth[0];
    // Three times the truth, moved by 1e-6: cost below 1e-8, gradient above the bound.
    const Quat nearTruth = {3 * t[0] + 1e-6, 3 * t[1] - 2e-6, 3 * t[2], 3 * t[3] + 1e-6};
    return {
        {"NoPoints", Moments{}, {2.0, 0.0, -1.0, 0.5}},
        {"ExactFitUnnormalised", unit.moments(0), nearTruth},
        {"PixelScale", pixels.moments(0), {p[0] + 0.03, p[1] - 0.02, p[2], p[3] + 0.01}},
    };
}

class KeptStartTest : public ::testing::TestWithParam<KeptStartCase> {};

TEST_P(KeptStartTest, SlotHoldsTheStartAndItsCostIsRecorded)
{
    const KeptStartCase& c = GetParam();
    const Outcome out = descend(c.moments, c.start, -1.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.slot[k], c.start[k]);
    EXPECT_EQ(out.cost, costAt(c.start, c.moments));
}

INSTANTIATE_TEST_SUITE_P(Starts, KeptStartTest, ::testing::ValuesIn(keptStartCases()),
                         [](const auto& info) { return info.param.name; });

// The near-truth case must stop on the cost, not on the gradient.
TEST(KeptStartFixture, NearTruthStopsOnTheCostBound)
{
    const KeptStartCase c = keptStartCases()[1];
    EXPECT_LT(costAt(c.start, c.moments), 1e-8);
    EXPECT_GE(squaredGradientAt(c.start, c.moments), 1e-8 * 1e-8);
}

TEST(DescendFrame, ConvergesFromANearbyStartAndRecordsTheFinalCost)
{
    const Sequence s = makeSequence(15, 1, 31);
    const Moments m = s.moments(0);
    const Quat t = s.truth[0];
    const Quat start = {t[0] + 0.2, t[1] - 0.1, t[2] + 0.15, t[3]};
    const Outcome out = descend(m, start, -1.0);
    EXPECT_NEAR(lengthOf(out.slot), 1.0, 1e-15);  // an accepted trial is normalised
    EXPECT_EQ(out.cost, costAt(out.slot, m));      // d is the cost of what is left in the slot
    EXPECT_LT(out.cost, 1e-3 * costAt(start, m));
}

// The recorded entry changes only to a lower value or away from a negative one.
struct RecordCase {
    std::string name;
    double recorded;  // entry before the descent; NaN means "same as d"
    bool replaced;
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, GuardedCostEntry)
{
    const RecordCase& c = GetParam();
    const Sequence s = makeSequence(15, 1, 41, 1.0, 0.2);
    const Moments m = s.moments(0);
    const Quat start = {0.5, 0.5, -0.5, 0.5};
    const double d = descend(m, start, -1.0).cost;
    ASSERT_GT(d, 0.1);
    const double recorded = c.name == "Equal" ? d : c.recorded;
    const Outcome out = descend(m, start, recorded);
    const double expected = c.replaced ? d : recorded;
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(out.cost));
    } else {
        EXPECT_EQ(out.cost, expected);
    }
    // The slot takes the descent's result whatever happens to the entry.
    const Outcome first = descend(m, start, -1.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.slot[k], first.slot[k]);
}

INSTANTIATE_TEST_SUITE_P(Entries, RecordTest,
                         ::testing::Values(RecordCase{"NoCostYet", -1.0, true}, RecordCase{"Higher", 1e6, true},
                                           RecordCase{"Lower", 1e-3, false}, RecordCase{"Equal", 0.0, false},
                                           RecordCase{"SlightlyNegative", -1e-20, true},
                                           RecordCase{"NaN", std::numeric_limits<double>::quiet_NaN(), false}),
                         [](const auto& info) { return info.param.name; });

// d = +0 against an entry of -0: equal, so the entry keeps its sign bit.
TEST(DescendFrame, EqualZeroCostLeavesTheEntry)
{
    const Outcome out = descend(Moments{}, {1, 0, 0, 0}, -0.0);
    EXPECT_EQ(out.cost, 0.0);
    EXPECT_TRUE(std::signbit(out.cost));
}

// A zero quaternion gives NaN costs: no trial is accepted, q stays, and NaN
// is recorded only over a negative entry.
TEST(DescendFrame, ZeroQuaternionKeepsTheSlotAndRecordsNaNOnlyOverANegativeEntry)
{
    const Moments m = makeSequence(6, 1, 51).moments(0);
    const Outcome fresh = descend(m, {0, 0, 0, 0}, -1.0);
    for (double v : fresh.slot) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(std::isnan(fresh.cost));
    EXPECT_EQ(descend(m, {0, 0, 0, 0}, 5.0).cost, 5.0);
}

}  // namespace
