// The two scales of the tracks, on hand-computed cases: the power-of-two
// working unit and the spread of the centred tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "reconstructShape/core/tracks/tracks.h"

TEST(TrackUnits, WorkingUnitIsThePowerOfTwoNearestTheLargestMagnitude)
{
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> W;
        double unit;
    } cases[] = {
        {{0.5, -3.0, 1.0}, 4.0},         // log2 3 = 1.58
        {{2.8, 1.0}, 2.0},               // log2 2.8 = 1.49
        {{1.0, missing, -0.01}, 1.0},    // NaN is skipped
        {{0.0, 0.0}, 1.0},               // no magnitude: 1
        {{missing, missing}, 1.0},
        {{-1e300, 5.0}, std::ldexp(1.0, 997)},    // log2 1e300 = 996.58
        {{3e-310, 0.0}, std::ldexp(1.0, -1028)},  // subnormal: log2 3e-310 = -1028.2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workingUnit(c.W.data(), c.W.size()), c.unit) << c.W[0];
    }
}

TEST(TrackUnits, SpreadCountsOnlyObservedPoints)
{
    // Frame 0: (3, 4), (0, 0), (-3, -4), (0, 0); frame 1: (1, 0), (0, 1),
    // (-1, 0) and a missing point holding (100, 100). Observed squares sum to
    // 53 over 7 observed points: spread sqrt(53 / 7 * 4).
    const std::vector<double> centred = {3, 4, 0, 0, -3, -4, 0, 0, 1, 0, 0, 1, -1, 0, 100, 100};
    const std::vector<uint8_t> observed = {1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_DOUBLE_EQ(trackSpread(centred.data(), observed.data(), 4, 2), std::sqrt(53.0 / 7.0 * 4.0));

    // The same far beyond the squares' range.
    std::vector<double> huge = centred;
    for (double& v : huge) v *= 1e300;
    EXPECT_DOUBLE_EQ(trackSpread(huge.data(), observed.data(), 4, 2) / 1e300, std::sqrt(53.0 / 7.0 * 4.0));

    const std::vector<double> still(16, 0.0);
    EXPECT_EQ(trackSpread(still.data(), observed.data(), 4, 2), 0.0);
}
