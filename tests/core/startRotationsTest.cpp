// The start of the reconstruction on noise-free tracks of known rotations
// and shapes: the rotations come back up to one global rotation or mirror
// (what an orthographic camera cannot tell), the fallback and the given
// rotations behave, and no allocation failure leaks or goes unreported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/tracks/tracks.h"
#include "reconstructShape/core/start/start.h"
#include "tests/core/failingAllocations.h"
#include "tests/core/startFixtures.h"

namespace {

using startFixtures::makeTracks;

struct Start {
    std::vector<double> Q, cameraRows, meanShape;
    StartKind kind = StartKind::given;
    double cost = 0;
    bool ok = false;
};

Start runStart(const startFixtures::Tracks& t, int32_t K, int32_t basisShapes, StartMode mode, int32_t starts,
               const double* givenQ = nullptr)
{
    Start s;
    s.Q.assign(4 * t.F, 0.0);
    s.cameraRows.assign(6 * t.F, 0.0);
    s.meanShape.assign(3 * t.P, 0.0);
    const StartTask task{t.tracks.data(), t.centred.data(), givenQ, t.P, t.F, K, basisShapes, mode, starts, 1};
    StartResult result{s.Q.data(), s.cameraRows.data(), s.meanShape.data()};
    s.ok = startRotations(task, &result);
    s.kind = result.kind;
    s.cost = result.cost;
    return s;
}

// The largest difference between the tracks and the mean shape seen by the rows.
double meanShapeMisfit(const startFixtures::Tracks& t, const Start& s)
{
    std::vector<double> shapes(3 * t.P * t.F), seen(2 * t.P * t.F);
    for (int32_t f = 0; f < t.F; ++f) std::copy(s.meanShape.begin(), s.meanShape.end(), shapes.begin() + 3 * t.P * f);
    projectShapes(s.cameraRows.data(), shapes.data(), t.P, t.F, seen.data());
    double worst = 0;
    for (size_t i = 0; i < seen.size(); ++i) worst = std::max(worst, std::fabs(seen[i] - t.centred[i]));
    return worst;
}

TEST(StartRotations, RecoverTheRotationsUpToOneGlobalTransform)
{
    struct Case {
        int32_t dataModes;    // modes in the tracks
        int32_t K;            // modes asked for
        int32_t basisShapes;  // of the non-rigid start
        StartMode mode;
        StartKind kind;
    };
    const Case cases[] = {
        {0, 0, 1, StartMode::automatic, StartKind::rigid},
        {0, 0, 2, StartMode::rigid, StartKind::rigid},
        {1, 1, 2, StartMode::automatic, StartKind::nonrigid},
        {1, 1, 2, StartMode::nonrigid, StartKind::nonrigid},
        {2, 2, 3, StartMode::nonrigid, StartKind::nonrigid},
        {2, 2, 3, StartMode::automatic, StartKind::nonrigid},
        {1, 1, 2, StartMode::leading, StartKind::leading},
        {2, 2, 3, StartMode::leading, StartKind::leading},
        {0, 0, 1, StartMode::leading, StartKind::rigid},  // one basis shape: no triple to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "data modes " << c.dataModes << ", shapes " << c.basisShapes);
        const auto t = makeTracks(15, 20, c.dataModes, 30 + c.dataModes);
        const Start s = runStart(t, c.K, c.basisShapes, c.mode, 10);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.kind, c.kind);
        if (c.kind == StartKind::rigid) {
            EXPECT_TRUE(std::isnan(s.cost));
        } else {
            EXPECT_LT(s.cost, 1e-8);
        }
        double fit = 0, orthogonality = 0;
        startFixtures::globalTransformFit(t.cameraRows, s.cameraRows, t.F, &fit, &orthogonality);
        EXPECT_LT(fit, 1e-5);
        EXPECT_LT(orthogonality, 1e-5);
        std::vector<double> rows(6 * t.F);
        cameraRowsFromQuaternions(s.Q.data(), t.F, rows.data());
        for (int32_t f = 0; f < t.F; ++f) {
            const double* q = s.Q.data() + 4 * f;
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-15);
            EXPECT_GE(q[0], 0.0);
        }
        for (int32_t i = 0; i < 6 * t.F; ++i) EXPECT_EQ(rows[i], s.cameraRows[i]);
        if (c.dataModes == 0) {
            EXPECT_LT(meanShapeMisfit(t, s), 1e-9);
        }
    }
}

TEST(StartRotations, FallBackToTheRigidStart)
{
    // One basis shape, or no minimiser start at all (no rows, an infinite
    // cost): the rigid start, with its exact rotations.
    struct Case {
        int32_t basisShapes;
        int32_t starts;
    };
    const auto t = makeTracks(25, 12, 0, 41);
    for (const Case& c : {Case{1, 10}, Case{2, 0}}) {
        const Start s = runStart(t, 1, c.basisShapes, StartMode::nonrigid, c.starts);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.kind, StartKind::rigid) << c.basisShapes << " " << c.starts;
        EXPECT_TRUE(std::isnan(s.cost));
        EXPECT_LT(meanShapeMisfit(t, s), 1e-9);
    }
}

TEST(StartRotations, FallBackWhenTheCorrectiveCostStaysHigh)
{
    // Six of ten frames see their points on one line (second image row twice
    // the first): each such frame's corrective term is 1 whatever g, so the
    // mean cost cannot fall below 0.5 and the rigid start is taken.
    auto t = makeTracks(12, 10, 1, 44);
    const int32_t P = t.P, F = t.F;
    for (int32_t f = 0; f < 6; ++f)
        for (int32_t p = 0; p < P; ++p) {
            double* point = t.centred.data() + 2 * (size_t(P) * f + p);
            point[1] = 2 * point[0];
            t.tracks[2 * f + 1 + 2 * size_t(F) * p] = point[1];
        }
    std::vector<double> rows(6 * F);
    double value = 0;
    ASSERT_TRUE(nonrigidStart(t.tracks.data(), P, F, 2, 10, 1, rows.data(), &value));
    EXPECT_GE(value, 0.6 - 1e-12);
    EXPECT_LE(value, 1.0);
    const Start s = runStart(t, 1, 2, StartMode::automatic, 10);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.kind, StartKind::rigid);
    EXPECT_TRUE(std::isnan(s.cost));
}

TEST(StartRotations, MakeGivenQuaternionsOfAnyLengthUnit)
{
    const auto t = makeTracks(9, 7, 0, 5);
    for (double length : {1e160, 1e-160, -3.0}) {
        std::vector<double> given(t.Q);
        for (double& q : given) q *= length;
        const Start s = runStart(t, 1, 2, StartMode::nonrigid, 10, given.data());
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.kind, StartKind::given);
        EXPECT_TRUE(std::isnan(s.cost));
        for (size_t i = 0; i < given.size(); ++i) EXPECT_NEAR(s.Q[i], (length < 0 ? -1 : 1) * t.Q[i], 1e-15);
        EXPECT_LT(meanShapeMisfit(t, s), 1e-12);
    }
}

TEST(StartRotations, CopeWithTheSmallestTracks)
{
    // One frame, three points (a plane: the rigid factorization is only a
    // least-squares fit there, which the iterations refine), or fewer frames
    // than a non-rigid start would like: finite unit rotations and mean
    // shape; a single frame is explained exactly.
    struct Case {
        int32_t P, F, dataModes, basisShapes;
    };
    for (const Case& c : {Case{3, 1, 0, 1}, Case{4, 1, 0, 1}, Case{3, 2, 0, 1}, Case{3, 6, 0, 1}, Case{7, 2, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.P << " points, " << c.F << " frames");
        const auto t = makeTracks(c.P, c.F, c.dataModes, 60 + c.P);
        const Start s = runStart(t, c.dataModes, c.basisShapes, StartMode::automatic, 3);
        ASSERT_TRUE(s.ok);
        for (int32_t f = 0; f < t.F; ++f) {
            const double* q = s.Q.data() + 4 * f;
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-14);
        }
        for (double v : s.meanShape) EXPECT_TRUE(std::isfinite(v));
        if (c.F == 1) {
            EXPECT_LT(meanShapeMisfit(t, s), 1e-12);
        }
    }
}

TEST(StartRotations, SurviveTracksWithoutStructure)
{
    // Inputs the caller refuses before the start (no spread, a NaN, an
    // infinity) still end normally, on both starts: no crash and no write
    // outside the outputs (the sanitizer build checks).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double poison : {0.0, nan, inf}) {
        auto t = makeTracks(9, 7, 1, 50);
        for (size_t i = 0; i < t.tracks.size(); ++i) {
            const bool hit = poison == 0 || i % 17 == 3;
            if (hit) t.tracks[i] = poison;
        }
        for (int32_t f = 0; f < t.F; ++f)
            for (int32_t p = 0; p < t.P; ++p)
                for (int r = 0; r < 2; ++r)
                    t.centred[2 * (size_t(t.P) * f + p) + r] = t.tracks[2 * size_t(f) + r + 2 * size_t(t.F) * p];
        for (int32_t shapes : {1, 2}) {
            const Start s = runStart(t, 1, shapes, StartMode::automatic, 2);
            EXPECT_TRUE(s.ok) << poison << " " << shapes;
            EXPECT_TRUE(s.kind == StartKind::rigid || s.kind == StartKind::nonrigid);
        }
    }
}

TEST(StartRotations, ReportEveryAllocationFailure)
{
    const auto rigid = makeTracks(8, 6, 0, 2);
    const auto nonrigid = makeTracks(8, 6, 1, 3);
    struct Case {
        const startFixtures::Tracks* tracks;
        int32_t basisShapes;
        bool given;
        StartMode mode;
    };
    for (const Case& c : {Case{&rigid, 1, false, StartMode::nonrigid}, Case{&nonrigid, 2, false, StartMode::nonrigid},
                          Case{&nonrigid, 2, false, StartMode::leading}, Case{&rigid, 1, true, StartMode::nonrigid}}) {
        const startFixtures::Tracks& t = *c.tracks;
        std::vector<double> Q(4 * t.F), rows(6 * t.F), meanShape(3 * t.P);
        const StartTask task{t.tracks.data(), t.centred.data(), c.given ? t.Q.data() : nullptr, t.P, t.F, 1,
                             c.basisShapes, c.mode, 2, 1};
        StartResult result{Q.data(), rows.data(), meanShape.data()};
        long sites = 0;
        const auto problems = failEachAllocation(
            [&] { return startRotations(task, &result); },
            &sites);
        EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
        if (!c.given) {
            EXPECT_GT(sites, 0);
        }
    }
}

TEST(CompleteTracks, ReportEveryAllocationFailure)
{
    const auto t = makeTracks(8, 6, 0, 4);
    std::vector<double> W(t.centred);
    std::vector<uint8_t> observed(8 * 6, 1);
    observed[3] = observed[20] = 0;
    W[6] = W[7] = W[40] = W[41] = std::nan("");
    std::vector<double> filled(W.size()), translations(12);
    long sites = 0;
    const auto problems = failEachAllocation(
        [&] { return completeTracks(W.data(), observed.data(), 8, 6, 3, 200, filled.data(), translations.data()); },
        &sites);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
    EXPECT_GT(sites, 0);
}

}  // namespace
