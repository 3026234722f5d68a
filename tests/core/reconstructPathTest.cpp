// One path of the reconstruction on noise-free tracks of a deforming shape
// seen by random cameras: it must reach the tracks, settle, and report every
// iteration; the same call gives the same bits; and with any allocation
// failing it reports outOfMemory and leaves nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <limits>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/fit/fit.h"
#include "tests/core/failingAllocations.h"

namespace {

// Tracks of P points over F frames from a mean shape and K modes whose
// coefficients follow a smooth chain, seen through random rotations plus
// translations, with Gaussian noise of std `noise`; the points listed in
// `missing` (p, f) are not seen. The start rotations (givenQ) are the true
// ones disturbed.
struct Tracks {
    int32_t P, F, K;
    std::vector<double> W, tracks, centred, translations, Q, start;
    std::vector<uint8_t> observed;
    PreparedTracks prepared;
};

void makeTracks(int32_t P, int32_t F, int32_t K, unsigned seed, const std::vector<std::pair<int, int>>& missing,
                double noise, Tracks* t)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal;
    t->P = P;
    t->F = F;
    t->K = K;
    std::vector<double> basis(3 * P * (K + 1));
    for (int32_t k = 0; k <= K; ++k)
        for (int32_t i = 0; i < 3 * P; ++i) basis[3 * P * k + i] = (k == 0 ? 1.0 : 0.3) * normal(rng);
    t->Q.resize(4 * F);
    for (double& q : t->Q) q = normal(rng);
    std::vector<double> rows(6 * F), shapes(3 * P * F), image(2 * P * F);
    for (int32_t f = 0; f < F; ++f) {
        const double* q = &t->Q[4 * f];
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
        const double R[2][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) rows[r * F + f + 2 * F * c] = R[r][c];
        for (int32_t i = 0; i < 3 * P; ++i) {
            double s = basis[i];
            for (int32_t k = 1; k <= K; ++k) s += std::sin(0.3 * f + 1.1 * k) * basis[3 * P * k + i];
            shapes[3 * P * f + i] = s;
        }
    }
    projectShapes(rows.data(), shapes.data(), P, F, image.data());
    for (double& v : image) v += noise * normal(rng);
    t->start = t->Q;
    for (double& q : t->start) q += 0.05 * normal(rng);
    t->W.assign(2 * P * F, 0.0);
    t->centred.assign(2 * P * F, 0.0);
    t->tracks.assign(2 * F * P, 0.0);
    t->translations.assign(2 * F, 0.0);
    t->observed.assign(P * F, 1);
    for (const auto& m : missing) t->observed[m.first + P * m.second] = 0;
    for (int32_t f = 0; f < F; ++f)
        for (int r = 0; r < 2; ++r) {
            const double shift = 0.5 * normal(rng);
            double mean = 0;
            for (int32_t p = 0; p < P; ++p) mean += image[r + 2 * (p + P * f)];
            mean /= P;
            t->translations[r + 2 * f] = shift + mean;
            for (int32_t p = 0; p < P; ++p) {
                const size_t at = r + 2 * (p + P * f);
                t->W[at] = t->observed[p + P * f] ? image[at] + shift : std::nan("");
                t->centred[at] = image[at] - mean;  // as completed
                t->tracks[2 * f + r + 2 * F * p] = t->centred[at];
            }
        }
    PreparedTracks& p = t->prepared;
    p.tracks = t->tracks.data();
    p.centred = t->centred.data();
    p.translations = t->translations.data();
    p.W = t->W.data();
    p.observed = t->observed.data();
    p.givenQ = t->start.data();
    p.P = P;
    p.F = F;
    p.shapeLimit = std::min(2 * F, P - 1) / 3;
    p.outScale = 1;
    p.missingCount = 2 * static_cast<int32_t>(missing.size());
}

// What an observer saw: the printed text and the iteration calls.
struct Seen {
    std::string text;
    std::vector<int32_t> iterations;
    std::vector<double> rms;
    int32_t stopAt = -1;  // the iteration call that asks to stop
};

ReconstructionObserver observerFor(Seen* seen)
{
    ReconstructionObserver o;
    o.context = seen;
    o.print = [](void* c, const char* text) { static_cast<Seen*>(c)->text += text; };
    o.iteration = [](void* c, const IterationState& s) {
        Seen* seen = static_cast<Seen*>(c);
        seen->iterations.push_back(s.iteration);
        seen->rms.push_back(s.rms);
        return s.iteration != seen->stopAt;
    };
    return o;
}

struct PathCase {
    const char* name;
    int32_t K, firstModes;
    bool acceleration, temporalPrior;
    std::vector<std::pair<int, int>> missing;
    double noise;
};

TEST(ReconstructPath, ReachesNoiseFreeTracksAndReportsEveryIteration)
{
    const PathCase cases[] = {
        // Noise-free rigid tracks fit to rounding, where the RMS cycles and no
        // fixed point is ever estimated: a little noise gives it one.
        {"rigid", 0, 0, true, true, {}, 1e-5},
        {"one mode", 1, 1, true, true, {}, 0},
        {"two modes at once", 2, 2, true, true, {}, 0},
        {"two modes one at a time", 2, 1, true, true, {{3, 2}, {7, 9}}, 0},
        {"one mode, plain iteration", 1, 1, false, true, {}, 0},
        {"one mode added, no temporal prior", 1, 0, true, false, {{0, 0}}, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tracks t;
        makeTracks(12, 16, c.K, 5, c.missing, c.noise, &t);
        ReconstructionOptions options;
        options.acceleration = c.acceleration;
        options.temporalPrior = c.temporalPrior;
        options.display = DisplayLevel::iter;
        Seen seen;
        ReconstructionTiming timing;
        PathResult path;
        const int32_t before = 7;
        ASSERT_EQ(reconstructPath(PathTask{&t.prepared, &options, observerFor(&seen), c.K, c.firstModes, before}, &timing, &path),
                  ReconstructionStatus::ok);

        const size_t rows = path.history.size() / 6;
        ASSERT_GT(rows, 0u);
        EXPECT_TRUE(path.converged) << rows << " iterations";
        // Near 0 against the tracks' spread (about 1) and their first fit
        // (about 0.2): the prior's pull on the coefficients keeps the fixed
        // point a little off the exact tracks.
        EXPECT_LT(path.history[6 * (rows - 1)], 1e-4);
        // A stage row per mode count, their iterations adding up to the history.
        ASSERT_EQ(path.stages.size(), 6u * (c.K - c.firstModes + 1));
        double stageIterations = 0;
        for (int32_t s = 0; s <= c.K - c.firstModes; ++s) {
            EXPECT_EQ(path.stages[6 * s], c.firstModes + s);
            EXPECT_EQ(path.stages[6 * s + 5], 1);
            stageIterations += path.stages[6 * s + 4];
        }
        EXPECT_EQ(stageIterations, rows);
        // The observer saw every iteration, counted on from `before`, with the history's RMS.
        ASSERT_EQ(seen.iterations.size(), rows);
        for (size_t i = 0; i < rows; ++i) {
            EXPECT_EQ(seen.iterations[i], before + 1 + static_cast<int32_t>(i));
            EXPECT_EQ(seen.rms[i], path.history[6 * i]);
        }
        // Two header lines, then a line per iteration.
        size_t lines = 0;
        for (char ch : seen.text) lines += ch == '\n';
        EXPECT_EQ(lines, rows + 2);
        EXPECT_EQ(seen.text.rfind("reconstructShape: 12 points, 16 frames, ", 0), 0u) << seen.text.substr(0, 80);

        // The shapes seen through the cameras, plus the translations, give the tracks.
        std::vector<double> image(2 * t.P * t.F);
        projectShapes(path.cameraRows.data(), path.frameShapes.data(), t.P, t.F, image.data());
        double worst = 0;
        for (int32_t f = 0; f < t.F; ++f)
            for (int32_t p = 0; p < t.P; ++p)
                for (int r = 0; r < 2; ++r) {
                    const size_t at = r + 2 * (p + t.P * f);
                    if (!t.observed[p + t.P * f]) continue;
                    worst = std::fmax(worst, std::fabs(image[at] + path.translations[r + 2 * f] - t.W[at]));
                }
        EXPECT_LT(worst, 1e-3);
        EXPECT_LE(path.depthExcess, 2);
        EXPECT_GT(path.depthDetermination, 0.01);
        EXPECT_GT(timing.posterior, 0);
        EXPECT_GT(timing.rotations, 0);
    }
}

TEST(ReconstructPath, IdenticalCallsGiveIdenticalBits)
{
    Tracks t;
    makeTracks(10, 12, 2, 9, {{1, 1}}, 0, &t);
    ReconstructionOptions options;
    options.display = DisplayLevel::off;
    PathResult first, second;
    ReconstructionTiming timing;
    const ReconstructionObserver none;
    ASSERT_EQ(reconstructPath(PathTask{&t.prepared, &options, none, 2, 1, 0}, &timing, &first), ReconstructionStatus::ok);
    ASSERT_EQ(reconstructPath(PathTask{&t.prepared, &options, none, 2, 1, 0}, &timing, &second), ReconstructionStatus::ok);
    EXPECT_EQ(first.Q, second.Q);
    EXPECT_EQ(first.basis, second.basis);
    EXPECT_EQ(first.frameShapes, second.frameShapes);
    EXPECT_EQ(first.coeffMeans, second.coeffMeans);
    ASSERT_EQ(first.history.size(), second.history.size());
    for (size_t i = 0; i < first.history.size(); ++i) {
        if (i % 6 != 5) {
            EXPECT_EQ(std::memcmp(&first.history[i], &second.history[i], sizeof(double)), 0) << i;
        }
    }
    EXPECT_EQ(first.noiseVariance, second.noiseVariance);
    EXPECT_EQ(first.a, second.a);
}

TEST(ReconstructPath, StopsWhenTheObserverAsksAndAtTheIterationLimit)
{
    Tracks t;
    makeTracks(10, 12, 1, 4, {}, 0, &t);
    ReconstructionOptions options;
    options.display = DisplayLevel::off;
    ReconstructionTiming timing;
    {
        Seen seen;
        seen.stopAt = 5;
        PathResult path;
        EXPECT_EQ(reconstructPath(PathTask{&t.prepared, &options, observerFor(&seen), 1, 1, 0}, &timing, &path),
                  ReconstructionStatus::interrupted);
        EXPECT_EQ(seen.iterations.size(), 5u);
    }
    // Limits inside the first cycle of the extrapolation, at its end, and none.
    for (const int32_t limit : {0, 5, 17, 20}) {
        options.maxIterations = limit;
        PathResult path;
        ASSERT_EQ(reconstructPath(PathTask{&t.prepared, &options, ReconstructionObserver(), 1, 0, 0}, &timing, &path),
                  ReconstructionStatus::ok);
        EXPECT_FALSE(path.converged) << limit;
        ASSERT_EQ(path.stages.size(), 12u);
        EXPECT_EQ(path.stages[4] + path.stages[10], 2 * limit) << limit;
        EXPECT_EQ(path.history.size(), 6u * 2 * limit) << limit;
        if (limit == 0) {
            EXPECT_TRUE(std::isnan(path.stages[1]));
        }
    }
}

TEST(ReconstructPath, PrintsTheIterationLinesInFixedColumns)
{
    Tracks t;
    makeTracks(10, 12, 1, 4, {}, 0, &t);
    ReconstructionOptions options;
    options.display = DisplayLevel::iter;
    options.maxIterations = 3;
    Seen seen;
    ReconstructionTiming timing;
    PathResult path;
    ASSERT_EQ(reconstructPath(PathTask{&t.prepared, &options, observerFor(&seen), 1, 1, 0}, &timing, &path),
              ReconstructionStatus::ok);
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = seen.text.find('\n', from)) != std::string::npos; from = at + 1) {
        lines.push_back(seen.text.substr(from, at - from));
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "reconstructShape: 10 points, 12 frames, 1 modes, given start, 0 missing entries");
    EXPECT_EQ(lines[1], "  modes  iteration   RMS (W units)   noise std   temporal a   est. distance   seconds");
    for (int i = 2; i < 5; ++i) {
        // Columns of 5, 9, 13, 9, 10, 13 and 7 characters: 85 in all.
        EXPECT_EQ(lines[i].size(), 85u) << lines[i];
        EXPECT_EQ(lines[i].substr(0, 18), "      1          " + std::to_string(i - 1)) << lines[i];
        // No estimate yet within the first cycle: Inf, as the toolbox writes it.
        EXPECT_EQ(lines[i].substr(62, 13), "          Inf") << lines[i];
    }
}

struct Fit {
    double depthExcess;
    double logLikelihood;
};

PathResult fitOf(const Fit& f)
{
    PathResult p;
    p.depthExcess = f.depthExcess;
    p.logLikelihood = f.logLikelihood;
    return p;
}

// better: betterFit; likelier: likelierFit, which also asks for the higher
// likelihood outright, so that a fit passing the depth check at a lower
// likelihood never replaces one whose depth runs off.
TEST(BetterFit, TrustedDepthFirstThenHigherLikelihood)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Fit candidate, incumbent;
        bool better, likelier;
    } cases[] = {
        {{1, -5}, {4, 10}, true, false},    // only the candidate passes the depth check, at less
        {{1, 20}, {4, 10}, true, true},     // and at more
        {{4, 10}, {1, -5}, false, false},   // only the incumbent does
        {{1, 10}, {1, -5}, true, true},     // both pass: higher log-likelihood
        {{4, 10}, {4, -5}, true, true},     // both fail: higher log-likelihood
        {{1, -5}, {1, -5}, false, false},   // a tie keeps the incumbent
        {{1, nan}, {1, -5}, false, false},  // a likelihood that could not be had loses
        {{1, -5}, {1, nan}, true, true},
        {{1, nan}, {1, nan}, false, false},
        {{1.5, -4}, {1, -5}, true, true},   // 1.5 still passes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(betterFit(fitOf(c.candidate), fitOf(c.incumbent)), c.better);
        EXPECT_EQ(likelierFit(fitOf(c.candidate), fitOf(c.incumbent)), c.likelier);
    }
}

TEST(ReconstructPath, EveryFailedAllocationGivesOutOfMemory)
{
    Tracks t;
    makeTracks(6, 5, 1, 2, {{2, 3}}, 0, &t);
    ReconstructionOptions options;
    options.display = DisplayLevel::iter;
    options.maxIterations = 20;
    // An observer that prints and counts without allocating.
    long counters[2] = {0, 0};  // lines printed, iterations seen
    ReconstructionObserver observer;
    observer.context = counters;
    observer.print = [](void* c, const char*) { ++static_cast<long*>(c)[0]; };
    observer.iteration = [](void* c, const IterationState&) {
        ++static_cast<long*>(c)[1];
        return true;
    };
    int wrongStatus = 0;
    auto call = [&] {
        ReconstructionTiming timing;
        PathResult path;
        const ReconstructionStatus status = reconstructPath(PathTask{&t.prepared, &options, observer, 1, 0, 0}, &timing, &path);
        if (status != ReconstructionStatus::ok && status != ReconstructionStatus::outOfMemory) ++wrongStatus;
        return status == ReconstructionStatus::ok;
    };
    long sites = 0;
    const std::vector<std::string> problems = failEachAllocation(call, &sites);
    EXPECT_GT(sites, 0);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    EXPECT_EQ(wrongStatus, 0);

    // The compiled steps' own blocks come from the host heap.
    const long blocks = standin::liveBlocks();
    standin::resetAllocations();
    ASSERT_TRUE(call());
    const long hostSites = standin::allocationCount();
    EXPECT_GT(hostSites, 0);
    for (long k = 0; k < hostSites; ++k) {
        standin::resetAllocations();
        standin::failAllocation(k);
        EXPECT_FALSE(call()) << "host allocation " << k;
        standin::failAllocation(-1);
        EXPECT_EQ(standin::liveBlocks(), blocks) << "host allocation " << k;
    }
    standin::resetAllocations();
    EXPECT_EQ(wrongStatus, 0);
}

}  // namespace
