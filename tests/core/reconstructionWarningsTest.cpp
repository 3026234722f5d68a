// The warnings of a finished reconstruction: which, in which order, and
// their texts as the toolbox words them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reconstructShape/core/report/report.h"

// Each case hands reconstructionWarnings the figures of a finished fit and compares the whole
// list, so a missing, extra or reordered warning fails just as a changed text does.
TEST(ReconstructionWarnings, FollowTheDepthChecksAndTheStopRule)
{
    const std::string weakKept =
        "The cameras turn too little relative to the object to determine depth (its standard deviation is 0.123 of "
        "itself, above 0.04): the depth of the shapes is unreliable.";
    const std::string weak =
        "The cameras turn too little relative to the object to determine depth (its standard deviation is 0.123 of "
        "itself, above 0.04): the depth of the shapes is unreliable, and is returned as 0 along every camera's "
        "viewing direction.";
    const std::string weakWithoutBottom =
        "The cameras turn too little relative to the object to determine depth (its standard deviation is Inf of "
        "itself, above 0.04): the depth of the shapes is unreliable, and is returned as 0 along every camera's "
        "viewing direction.";
    // The case behind this text passes 1.5708, so the message also fixes the rounding to three
    // significant digits: 1.57.
    const std::string deep =
        "The shapes reach 1.57 times deeper along the cameras' viewing directions than they spread in the images "
        "(here above 1.5): the reconstruction is not to be trusted, although the iteration settled; its depth is "
        "returned as 0 along every camera's viewing direction.";
    const std::string stopped =
        "reconstructShape stopped at 250 iterations before reaching its fixed point (tolerance 0.000123).";
    // Both limits are strict: 0.04 and 1.5 themselves give no warning, and neither does NaN.
    // weakMotion comes first and combines with either of the others, but implausibleDepth takes
    // the place of notConverged when the fit has not converged either. With maxIterations 0 an
    // unconverged fit is not reported.
    const struct {
        double depthStd, depthExcess;
        bool converged;
        int32_t maxIterations;
        std::vector<std::string> expected;  // identifier, message, ...
    } cases[] = {
        {0.001, 0.9, true, 100, {}},
        {0.001, 1.5, true, 100, {}},
        {0.123, 0.9, true, 100, {"reconstructShape:weakMotion", weak}},
        {INFINITY, 0.9, true, 100, {"reconstructShape:weakMotion", weakWithoutBottom}},
        {0.04, 0.9, true, 100, {}},
        {0.001, 1.5708, false, 100, {"reconstructShape:implausibleDepth", deep}},
        {0.001, 0.9, false, 100, {"reconstructShape:notConverged", stopped}},
        {0.001, 0.9, false, 0, {}},
        {0.123, 1.5708, false, 100,
         {"reconstructShape:weakMotion", weak, "reconstructShape:implausibleDepth", deep}},
        {0.123, 0.9, false, 100, {"reconstructShape:weakMotion", weak, "reconstructShape:notConverged", stopped}},
        {NAN, NAN, true, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depthStd << " " << c.depthExcess << " " << c.converged << " "
                                        << c.maxIterations);
        ReconstructionOptions options;
        options.maxIterations = c.maxIterations;
        options.tolerance = 1.23e-4;
        std::vector<ReconstructionWarning> warnings;
        // 250 is the iteration count that the stopped message must quote. It differs from the 100
        // in the options, so printing the limit instead would fail.
        reconstructionWarnings(c.depthStd, c.depthExcess, c.converged, 250, options, &warnings);
        // expected holds two strings per warning. A mismatch in size has to end the test here,
        // because the loop below indexes expected by the number of warnings.
        ASSERT_EQ(2 * warnings.size(), c.expected.size());
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i].identifier, c.expected[2 * i]);
            EXPECT_EQ(warnings[i].message, c.expected[2 * i + 1]);
        }
    }
    // Asked to keep the estimated depth, the warning says only that it is
    // unreliable.
    ReconstructionOptions keep;
    // The cases above leave this option at its default and expect the clause about depth returned
    // as 0.
    keep.zeroUndeterminedDepth = false;
    std::vector<ReconstructionWarning> warnings;
    reconstructionWarnings(0.123, 0.9, true, 250, keep, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, weakKept);
}
