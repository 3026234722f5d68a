// The sweep's schedule of descents, seen through the recorded calls of
// descendFrame: which frame descends from which start, on which moments,
// with which scratch arrays, and with nothing allocated once descents begin.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "rotation/sweepRotations.h"
#include "tests/rotation/instrumentation.h"
#include "tests/rotation/rotationFixtures.h"

using namespace rotationFixtures;

namespace {

// (frame, start) pairs: a first pass from each frame's own start, then five
// cycles of a forward pass from predecessors and a backward pass from successors.
std::vector<std::pair<int, int>> expectedSchedule(int F)
{
    std::vector<std::pair<int, int>> schedule;
    for (int i = 0; i < F; ++i) schedule.push_back({i, i});
    for (int cycle = 0; cycle < 5 && F > 1; ++cycle) {
        for (int i = 1; i < F; ++i) schedule.push_back({i, i - 1});
        for (int i = F - 2; i >= 0; --i) schedule.push_back({i, i + 1});
    }
    return schedule;
}

class ScheduleTest : public ::testing::TestWithParam<int> {};

TEST_P(ScheduleTest, DescentsFollowTheSweepOrder)
{
    const int F = GetParam();
    const Sequence s = makeSequence(6, F, 100 + F, 1.0, 0.1);
    const std::vector<double> q0 = perturbedStarts(s, 0.1, 7);
    std::vector<double> quats(4 * size_t(F)), costs(F);
    instrumentation::reset();
    standin::resetAllocations();
    ASSERT_TRUE(sweepRotations(s.W.data(), s.S.data(), q0.data(), 6, F, quats.data(), costs.data()));
    const long allocations = standin::allocationCount();

    const auto& calls = instrumentation::descents();
    const auto expected = expectedSchedule(F);
    ASSERT_EQ(calls.size(), F == 0 ? 0u : size_t(11 * F - 10));
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t k = 0; k < calls.size(); ++k) {
        const auto& call = calls[k];
        EXPECT_EQ(call.frame, expected[k].first) << "descent " << k;
        EXPECT_EQ(call.start, expected[k].second) << "descent " << k;
        // Frame i's own moments, formed once before the descents.
        const Moments m = s.moments(call.frame);
        EXPECT_NEAR(call.imageEnergy, m.energy, 1e-13 * m.energy);
        for (int e = 0; e < 9; ++e) EXPECT_NEAR(call.shapeScatter[e], m.shapeScatter[e], 1e-13 * m.energy);
        for (int e = 0; e < 6; ++e) EXPECT_NEAR(call.crossScatter[e], m.crossScatter[e], 1e-13 * m.energy);
        // One set of scratch arrays for every descent; nothing allocated after the first.
        for (int a = 0; a < 6; ++a) EXPECT_EQ(call.scratch[a], calls[0].scratch[a]);
        EXPECT_EQ(call.allocationsSoFar, allocations);
    }
    if (!calls.empty()) {
        for (int a = 0; a < 6; ++a) {
            for (int b = a + 1; b < 6; ++b) EXPECT_NE(calls[0].scratch[a], calls[0].scratch[b]);
        }
    }
    EXPECT_EQ(allocations, 9);  // three moment arrays and six scratch arrays
}

INSTANTIATE_TEST_SUITE_P(Frames, ScheduleTest, ::testing::Values(0, 1, 2, 3, 6));

}  // namespace
