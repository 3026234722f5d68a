// What one sweep returns: recovered rotations, the costs it records, how
// rotations are handed along the sequence, and its temporaries.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "rotation/frameCost.h"
#include "rotation/sweepRotations.h"
#include "tests/rotation/rotationFixtures.h"

using namespace rotationFixtures;

namespace {

struct SweepResult {
    bool ok;
    std::vector<double> quats, costs;
};

SweepResult sweep(const Sequence& s, const std::vector<double>& q0)
{
    SweepResult r{false, std::vector<double>(4 * size_t(s.F), 7.0), std::vector<double>(s.F, 7.0)};
    r.ok = sweepRotations(s.W.data(), s.S.data(), q0.data(), s.P, s.F, r.quats.data(), r.costs.data());
    return r;
}

Quat quatOf(const std::vector<double>& quats, int f)
{
    return {quats[4 * f], quats[4 * f + 1], quats[4 * f + 2], quats[4 * f + 3]};
}

double costAt(const Quat& q, const Moments& m)
{
    double rows[6], gram[9];
    return frameCost(q.data(), m.energy, m.shapeScatter.data(), m.crossScatter.data(), rows, gram);
}

TEST(SweepRotations, NoiseFreeSequenceRecoversEveryRotation)
{
    const Sequence s = makeSequence(20, 8, 61);
    const SweepResult r = sweep(s, perturbedStarts(s, 0.05, 3));
    ASSERT_TRUE(r.ok);
    for (int f = 0; f < s.F; ++f) {
        const Quat q = quatOf(r.quats, f);
        const Quat t = s.truth[f];
        const double sign = q[0] * t[0] + q[1] * t[1] + q[2] * t[2] + q[3] * t[3] < 0 ? -1.0 : 1.0;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * q[k], t[k], 1e-4) << "frame " << f;
        EXPECT_LT(r.costs[f], 1e-6 * s.moments(f).energy) << "frame " << f;
    }
}

// Each returned cost is the lowest its descents recorded, so it is at most
// the cost of the returned quaternion; none is left at the -1 mark.
TEST(SweepRotations, ReturnedCostIsAtMostTheCostOfTheReturnedQuaternion)
{
    const Sequence s = makeSequence(12, 9, 62, 1.0, 0.1, 0.3);
    const SweepResult r = sweep(s, perturbedStarts(s, 0.3, 4));
    ASSERT_TRUE(r.ok);
    for (int f = 0; f < s.F; ++f) {
        const Moments m = s.moments(f);
        EXPECT_GE(r.costs[f], 0.0);
        EXPECT_LE(r.costs[f], costAt(quatOf(r.quats, f), m) + 1e-12 * m.energy) << "frame " << f;
    }
}

// Every frame's quaternion derives from frame 0's first descent, so the
// starts of the other frames reach only their costs.
TEST(SweepRotations, QuaternionsDependOnlyOnTheFirstFramesStart)
{
    const Sequence s = makeSequence(10, 5, 63, 1.0, 0.1);
    const std::vector<double> q0 = perturbedStarts(s, 0.2, 5);
    std::vector<double> other = q0;
    for (size_t k = 4; k < other.size(); ++k) other[k] = -3.0 * other[k] + 0.5;
    const SweepResult a = sweep(s, q0);
    const SweepResult b = sweep(s, other);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.quats, b.quats);
    EXPECT_NE(a.costs, b.costs);
}

// With no points every moment is zero, each descent stops at once, and frame
// 0's start (unnormalised) is handed to every frame unchanged.
TEST(SweepRotations, NoPointsHandsFrameZerosStartToEveryFrame)
{
    Sequence s;
    s.P = 0;
    s.F = 4;
    const std::vector<double> q0 = {2.0, -1.0, 0.5, 3.0, 1, 0, 0, 0, 0, 1, 0, 0, 0.1, 0.2, 0.3, 0.4};
    const SweepResult r = sweep(s, q0);
    ASSERT_TRUE(r.ok);
    for (int f = 0; f < 4; ++f) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r.quats[4 * f + k], q0[k]);
        EXPECT_EQ(r.costs[f], 0.0);
    }
}

// Starts of any finite non-zero length: a start whose squared length
// overflows or falls below the normal range is brought to unit length and
// refines as the unit start does; the sweep from the unit starts themselves
// is the oracle. Noisy data, so that the costs are well above zero and the
// descents run their full course.
struct ExtremeLengthCase {
    const char* name;
    double scale;      // every start is scale times a unit quaternion
    double tolerance;  // on every quaternion component, and on the costs relative to their size
};
void PrintTo(const ExtremeLengthCase& c, std::ostream* os) { *os << c.name; }

class ExtremeLengthTest : public ::testing::TestWithParam<ExtremeLengthCase> {};

TEST_P(ExtremeLengthTest, RefinesAsTheUnitStart)
{
    const ExtremeLengthCase& c = GetParam();
    const Sequence s = makeSequence(15, 7, 66, 1.0 / std::sqrt(15.0), 0.02, 0.1);
    std::vector<double> unit = perturbedStarts(s, 0.4, 7);
    for (int f = 0; f < s.F; ++f) {
        const Quat q = normalised(quatOf(unit, f));
        for (int k = 0; k < 4; ++k) unit[4 * f + k] = q[k];
    }
    std::vector<double> scaled = unit;
    for (double& v : scaled) v *= c.scale;

    const SweepResult expected = sweep(s, unit);
    const SweepResult r = sweep(s, scaled);
    ASSERT_TRUE(expected.ok && r.ok);
    for (int f = 0; f < s.F; ++f) {
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.quats[4 * f + k], expected.quats[4 * f + k], c.tolerance) << f;
        EXPECT_TRUE(std::isfinite(r.costs[f])) << f;
        EXPECT_NEAR(r.costs[f], expected.costs[f], c.tolerance * expected.costs[f]) << f;
        // The data are not fitted exactly: every frame moved off its start.
        EXPECT_GT(std::fabs(r.quats[4 * f] - unit[4 * f]), 1e-3) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ExtremeLengthTest,
    ::testing::Values(ExtremeLengthCase{"long1e200", 1e200, 1e-12}, ExtremeLengthCase{"short1e200", 1e-200, 1e-12},
                      ExtremeLengthCase{"long1e300", 1e300, 1e-12}, ExtremeLengthCase{"short1e300", 1e-300, 1e-12},
                      ExtremeLengthCase{"longestPowerOfTwo", std::ldexp(1.0, 1023), 1e-12},
                      // Subnormal components keep about 44 of their 53 bits.
                      ExtremeLengthCase{"subnormalLength", 1e-310, 1e-10},
                      // Squared lengths just outside the normal range.
                      ExtremeLengthCase{"squareJustOverflows", 1.0001 * std::sqrt(DBL_MAX), 1e-12},
                      ExtremeLengthCase{"squareJustBelowNormal", 0.9999 * std::sqrt(DBL_MIN), 1e-12}),
    [](const auto& info) { return std::string(info.param.name); });

// A start of such a length that is never moved comes back at unit length:
// with no points every descent stops at once, and every frame returns frame
// 0's start, normalised.
TEST(SweepRotations, ExtremeStartThatIsNeverMovedComesBackAtUnitLength)
{
    Sequence s;
    s.P = 0;
    s.F = 3;
    std::vector<double> q0 = {2.0, -1.0, 0.5, 3.0, 1, 0, 0, 0, 0, 1, 0, 0};
    const Quat unit = normalised({q0[0], q0[1], q0[2], q0[3]});
    for (double scale : {1e250, 1e-250}) {
        std::vector<double> scaled = q0;
        for (double& v : scaled) v *= scale;
        const SweepResult r = sweep(s, scaled);
        ASSERT_TRUE(r.ok);
        for (int f = 0; f < s.F; ++f) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.quats[4 * f + k], unit[k], 1e-15) << scale << ", frame " << f;
            EXPECT_EQ(r.costs[f], 0.0);
        }
    }
}

TEST(SweepRotations, NoFramesWritesNothing)
{
    Sequence s = makeSequence(3, 0, 64);
    const SweepResult r = sweep(s, {});
    EXPECT_TRUE(r.ok);
}

// Every temporary is destroyed, also when any one of them cannot be created.
TEST(SweepRotations, TemporariesAreReleasedOnSuccessAndOnEveryFailure)
{
    const Sequence s = makeSequence(5, 3, 65);
    const std::vector<double> q0 = perturbedStarts(s, 0.1, 6);
    const long live = standin::liveArrays();
    standin::resetAllocations();
    ASSERT_TRUE(sweep(s, q0).ok);
    const long allocations = standin::allocationCount();
    EXPECT_EQ(allocations, 9);
    EXPECT_EQ(standin::liveArrays(), live);
    for (long k = 0; k < allocations; ++k) {
        standin::resetAllocations();
        standin::failAllocation(k);
        EXPECT_FALSE(sweep(s, q0).ok) << "allocation " << k;
        EXPECT_EQ(standin::liveArrays(), live) << "allocation " << k;
    }
    standin::resetAllocations();
}

TEST(SweepTemporaryBytes, CountsTheNineTemporaries)
{
    EXPECT_EQ(sweepTemporaryBytes(0), 83u * 8u);
    EXPECT_EQ(sweepTemporaryBytes(10), (16u * 10u + 83u) * 8u);
}

}  // namespace
