// The C++ start steps against the toolbox's .m ones on the same small,
// noisy tracks (values written by makeStartReference.m): equal to rounding,
// up to the sign conventions of singular vectors and eigenvectors (one
// global orthogonal transform of the camera rows, one sign per mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/tracks/tracks.h"
#include "reconstructShape/core/start/start.h"
#include "reconstructShape/core/fit/step.h"
#include "tests/core/startFixtures.h"
#include "tests/core/startReference.h"

namespace {

namespace ref = startReference;
using ref::F;
using ref::P;

// The largest of |a - b| and of |a + b| over all entries, the smaller one.
double signInvariantGap(const double* a, const double* b, size_t n)
{
    // Both running maxima cover the whole array, so one sign must serve for all n entries. With a
    // = {1, -2} and b = {-1, 2}, same ends at 4 and opposite at 0, and the gap is 0.
    double same = 0, opposite = 0;
    for (size_t i = 0; i < n; ++i) {
        same = std::max(same, std::fabs(a[i] - b[i]));
        opposite = std::max(opposite, std::fabs(a[i] + b[i]));
    }
    // A flip of only some entries still shows: a = {1, 2} against b = {1, -2} gives same = 4 and
    // opposite = 2, so the gap is 2.
    return std::min(same, opposite);
}

TEST(StartAgainstReference, CompletedTracks)
{
    std::vector<uint8_t> observed(ref::observed.begin(), ref::observed.end());
    std::vector<double> filled(2 * P * F), translations(2 * F);
    ASSERT_TRUE(completeTracks(ref::W.data(), observed.data(), P, F, 6, 200, filled.data(), translations.data()));
    // Completed tracks and translations have no free sign, so they are compared entry by entry.
    for (size_t i = 0; i < filled.size(); ++i) EXPECT_NEAR(filled[i], ref::filled[i], 1e-8) << i;
    for (size_t i = 0; i < translations.size(); ++i) EXPECT_NEAR(translations[i], ref::translations[i], 1e-9) << i;
}

TEST(StartAgainstReference, FactorizationStarts)
{
    std::vector<double> rows(6 * F);
    double value = 0;
    ASSERT_TRUE(nonrigidStart(ref::tracks.data(), P, F, 2, 3, 1, rows.data(), &value));
    // The tolerance is relative, one part in a million of the reference value.
    EXPECT_NEAR(value, ref::nonrigidValue[0], 1e-6 * ref::nonrigidValue[0]);
    double fit = 0, orthogonality = 0;
    // Both factorizations leave each frame's sign free (resolved later); on
    // these tracks the signs agree, and one global transform remains.
    std::vector<double> mine = startFixtures::stackRows(rows, F), theirs = startFixtures::stackRows(ref::nonrigidRows, F);
    startFixtures::globalTransformFit(theirs, mine, F, &fit, &orthogonality);
    EXPECT_LT(fit, 1e-5);
    EXPECT_LT(orthogonality, 1e-5);

    // rigidStart overwrites rows. The non-rigid result was already compared through its stacked
    // copy, so the buffer can be used again.
    ASSERT_TRUE(rigidStart(ref::tracks.data(), P, F, rows.data()));
    startFixtures::globalTransformFit(startFixtures::stackRows(ref::rigidRows, F), startFixtures::stackRows(rows, F), F,
                                      &fit, &orthogonality);
    EXPECT_LT(fit, 1e-12);
    EXPECT_LT(orthogonality, 1e-12);
}

TEST(StartAgainstReference, SignsQuaternionsAndFirstBasis)
{
    std::vector<double> rows(ref::rigidRows), meanShape(3 * P);
    for (int32_t f = 0; f < F; ++f)
        for (int c = 0; c < 3; ++c) {
            // Entry (2f + r, c) of the 2F x 3 camera matrix, stored by columns. A frame's flip
            // multiplies both of its rows in all three columns, which is the per-frame ambiguity
            // that resolveSigns has to undo in place.
            rows[2 * f + 2 * F * c] *= ref::flips[f];
            rows[2 * f + 1 + 2 * F * c] *= ref::flips[f];
        }
    ASSERT_TRUE(resolveSigns(rows.data(), ref::centred.data(), P, F, meanShape.data()));
    EXPECT_LT(signInvariantGap(rows.data(), ref::signedRows.data(), rows.size()), 1e-12);
    EXPECT_LT(signInvariantGap(meanShape.data(), ref::meanShape.data(), meanShape.size()), 1e-12);

    std::vector<double> Q(4 * F);
    // Each step from here on starts from the reference's values, not from the previous step's
    // output, so a failure points at one function and no global sign is carried over. That is why
    // Q can be compared directly.
    quaternionsFromRows(ref::signedRows.data(), F, Q.data());
    for (size_t i = 0; i < Q.size(); ++i) EXPECT_NEAR(Q[i], ref::startQ[i], 1e-15) << i;

    const int32_t K = 2;
    // Room for K + 1 shapes of 3 * P values, one after another. The loop below compares them block
    // by block, since each shape may have its own sign.
    std::vector<double> cameraRows(6 * F), basis(3 * P * (K + 1));
    cameraRowsFromQuaternions(ref::startQ.data(), F, cameraRows.data());
    double noiseVariance = 0;
    ASSERT_TRUE(initialBasis(ref::centred.data(), cameraRows.data(), ref::meanShape.data(), P, F, K, basis.data(),
                             &noiseVariance));
    EXPECT_NEAR(noiseVariance, ref::noiseVariance[0], 1e-14 * ref::noiseVariance[0]);
    for (int32_t k = 0; k <= K; ++k)
        EXPECT_LT(signInvariantGap(basis.data() + 3 * P * k, ref::firstBasis.data() + 3 * P * k, 3 * P), 1e-12)
            << "shape " << k;
}

// What motionCost needs besides the variables, passed through the minimiser's untyped context
// pointer. It owns neither array, so both must outlive the minimizeBfgs call.
struct MotionCost {
    const double* motion;
    double* scratch;
};

double motionCost(void* context, const double* g, double* gradient)
{
    const MotionCost* c = static_cast<const MotionCost*>(context);
    // The 6 here goes with the 18 variables given to minimizeBfgs (3 * 6), so change them
    // together.
    return correctiveCost(c->motion, F, 6, g, gradient, c->scratch);
}

TEST(StartAgainstReference, CorrectiveMinimiser)
{
    // g starts as a copy of the reference's starting point and is overwritten with the minimiser.
    // The workspace is n * n + 7 * n values, 450 for n = 18.
    std::vector<double> g(ref::g0), scratch(correctiveCostScratchValues(F)), bfgs(18 * 18 + 7 * 18);
    MotionCost context{ref::motion.data(), scratch.data()};
    double value = 0;
    int32_t iterations = 0;
    minimizeBfgs(motionCost, &context, 18, 400, 1e-9, g.data(), &value, &iterations, bfgs.data());
    // An equal iteration count asks for the same path to the minimum, not just the same end point.
    EXPECT_EQ(iterations, int32_t(ref::itMin[0]));
    EXPECT_NEAR(value, ref::vMin[0], 1e-12);
    for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], ref::gMin[i], 1e-8) << i;
}

TEST(StartAgainstReference, SweepOrderWithTies)
{
    // The frame count comes from the reference order itself, not from F.
    const int32_t frames = int32_t(ref::order.size());
    std::vector<int32_t> order(frames);
    ASSERT_TRUE(sweepOrder(ref::sweepQ.data(), frames, order.data()));
    // The comparison is exact, so tied frames must come out in the reference's order too.
    for (int32_t i = 0; i < frames; ++i) EXPECT_EQ(order[i], int32_t(ref::order[i])) << i;
}

}  // namespace
