// Tracks too few or too damaged for the model are flagged, never returned
// as if right: the counting rules at their boundaries, and whole
// reconstructions of seeded synthetic sequences with known faults (too few
// points or views for the modes, most entries missing, one gross outlier)
// beside undamaged ones that raise none of the flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/core/report/report.h"

namespace {

const std::set<std::string> flagIdentifiers = {"reconstructShape:fewViews", "reconstructShape:fewPoints",
                                               "reconstructShape:sparseTracks", "reconstructShape:outlier"};

std::set<std::string> flagsOf(const std::vector<ReconstructionWarning>& warnings)
{
    std::set<std::string> flags;
    for (const ReconstructionWarning& w : warnings)
        if (flagIdentifiers.count(w.identifier)) flags.insert(w.identifier);
    return flags;
}

// A seeded sequence of the model itself: a mean shape and K modes (a third
// of its size), coefficients under the temporal prior (a = 0.9), a random
// rotation and translation per frame, and Gaussian noise of 0.001 (the
// shape's coordinates are of unit size). W is 2 x P x F.
std::vector<double> modelSequence(int32_t P, int32_t F, int32_t K, double seed)
{
    const size_t points = size_t(P), frames = size_t(F), modes = size_t(K);
    const size_t basisCount = 3 * points * (modes + 1);
    std::vector<double> n(basisCount + modes * frames + 6 * frames + 2 * points * frames);
    standardNormals(n.size(), seed, n.data());
    const double* basis = n.data();
    const double* innovations = basis + basisCount;
    const double* poses = innovations + modes * frames;
    const double* noise = poses + 6 * frames;
    std::vector<double> z(modes, 0.0), W(2 * points * frames);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t k = 0; k < modes; ++k)
            z[k] = f == 0 ? innovations[k] : 0.9 * z[k] + std::sqrt(1 - 0.81) * innovations[k + modes * f];
        const double* q = poses + 6 * f;
        const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const double a = q[0] / norm, b = q[1] / norm, c = q[2] / norm, d = q[3] / norm;
        const double rows[2][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                                   {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)}};
        for (size_t p = 0; p < points; ++p) {
            double s[3];
            for (size_t i = 0; i < 3; ++i) {
                s[i] = basis[i + 3 * p];
                for (size_t k = 0; k < modes; ++k) s[i] += 0.3 * z[k] * basis[i + 3 * p + 3 * points * (k + 1)];
            }
            for (size_t r = 0; r < 2; ++r)
                W[r + 2 * (p + points * f)] = rows[r][0] * s[0] + rows[r][1] * s[1] + rows[r][2] * s[2] +
                                              0.5 * q[4 + r] + 1e-3 * noise[r + 2 * (p + points * f)];
        }
    }
    return W;
}

// Entry (p, f) kept when (p + 5 f) mod 21 is below seen: seen/21 of the
// entries, spread evenly over the points and the frames.
void keepEvery(std::vector<double>* W, int32_t P, int32_t F, int seen)
{
    for (int32_t f = 0; f < F; ++f)
        for (int32_t p = 0; p < P; ++p)
            if ((p + 5 * f) % 21 >= seen)
                for (size_t r = 0; r < 2; ++r)
                    (*W)[r + 2 * (size_t(p) + size_t(P) * f)] = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

TEST(TrackFlags, CountingRulesAtTheirBoundaries)
{
    const OutlierScore none;
    const struct {
        int32_t P, F, K, missing;
        std::set<std::string> expected;
    } cases[] = {
        {12, 2, 0, 0, {"reconstructShape:fewViews"}},  // two views leave a rigid shape's depth free
        {12, 3, 0, 0, {}},
        {4, 30, 0, 0, {}},  // 4 points in 3 or more views fix a rigid shape
        {20, 4, 1, 0, {"reconstructShape:fewViews"}},
        {20, 5, 1, 0, {}},
        {20, 5, 2, 0, {"reconstructShape:fewViews"}},
        {20, 6, 2, 0, {}},
        {4, 30, 1, 0, {"reconstructShape:fewPoints"}},
        {6, 30, 1, 0, {"reconstructShape:fewPoints"}},
        {7, 30, 1, 0, {}},
        {9, 30, 2, 0, {"reconstructShape:fewPoints"}},
        {10, 30, 2, 0, {}},
        {4, 2, 1, 0, {"reconstructShape:fewViews", "reconstructShape:fewPoints"}},
        // 30 frames at K = 0 need 15 observed values a frame on average:
        // 225 observed entries are enough, 224 are not.
        {20, 30, 0, 600 - 225, {}},
        {20, 30, 0, 600 - 224, {"reconstructShape:sparseTracks"}},
        {20, 30, 2, 600 - 315, {}},
        {20, 30, 2, 600 - 314, {"reconstructShape:sparseTracks"}},
        // Complete tracks are held to the rank rules alone.
        {12, 3, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.P << " points, " << c.F << " frames, K = " << c.K << ", " << c.missing
                                        << " missing");
        std::vector<ReconstructionWarning> warnings;
        EXPECT_EQ(trackWarnings(c.P, c.F, c.K, c.missing, none, 1, &warnings), !c.expected.empty());
        EXPECT_EQ(flagsOf(warnings), c.expected);
        EXPECT_EQ(warnings.size(), c.expected.size());
    }
    std::vector<ReconstructionWarning> warnings;
    trackWarnings(12, 2, 0, 0, none, 1, &warnings);
    EXPECT_EQ(warnings[0].message,
              "2 frames are too few to determine a shape with 0 modes: the rigid shape needs 3 orthographic views "
              "(two leave its depth free) and each mode 3 more rows of tracks, 2F >= 3(K + 2) = 6; the shapes are "
              "not to be trusted.");
}

TEST(TrackFlags, DamagedSequencesAreFlaggedAndUndamagedOnesAreNot)
{
    const struct {
        const char* name;
        int32_t P, F, K;
        int seen;        // entries kept per 21 (21: all)
        double shift;    // added to x of point 9 in frame 31 (0: none)
        const char* expected;  // the one new flag, or nullptr for none
    } cases[] = {
        {"4 points at K = 1", 4, 30, 1, 21, 0, "reconstructShape:fewPoints"},
        {"7 points at K = 2", 7, 30, 2, 21, 0, "reconstructShape:fewPoints"},
        {"2 frames at K = 0", 12, 2, 0, 21, 0, "reconstructShape:fewViews"},
        {"81 % missing at K = 0", 30, 42, 0, 4, 0, "reconstructShape:sparseTracks"},
        {"one entry shifted by 10", 30, 60, 1, 21, 10, "reconstructShape:outlier"},
        {"the same, clean", 30, 60, 1, 21, 0, nullptr},
        {"7 points at K = 1", 7, 30, 1, 21, 0, nullptr},
        {"3 frames at K = 0", 12, 3, 0, 21, 0, nullptr},
        {"57 % missing at K = 0", 30, 42, 0, 9, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> W = modelSequence(c.P, c.F, c.K, 7);
        if (c.seen < 21) keepEvery(&W, c.P, c.F, c.seen);
        if (c.shift != 0) W[2 * (8 + size_t(c.P) * 30)] += c.shift;
        ReconstructionInput input;
        input.W = W.data();
        input.P = c.P;
        input.F = c.F;
        input.K = c.K;
        ReconstructionOptions options;
        options.display = DisplayLevel::off;
        ReconstructionResult result;
        ReconstructionError error;
        ASSERT_EQ(reconstruct(input, options, ReconstructionObserver(), &result, &error), ReconstructionStatus::ok)
            << error.message;
        const std::set<std::string> flags = flagsOf(result.warnings);
        if (c.expected == nullptr) {
            EXPECT_TRUE(flags.empty()) << *flags.begin();
            EXPECT_TRUE(result.converged);
        } else {
            EXPECT_EQ(flags, std::set<std::string>{c.expected});
            EXPECT_FALSE(result.converged);
        }
        if (c.shift != 0) {
            // The message names the entry.
            for (const ReconstructionWarning& w : result.warnings) {
                if (w.identifier == "reconstructShape:outlier") {
                    EXPECT_EQ(w.message.rfind("Point 9 of frame 31 lies ", 0), 0u) << w.message;
                }
            }
        }
    }
}
