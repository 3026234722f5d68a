// The descent's evaluations, replayed call by call against its rules: the
// cost at the start is evaluated once, each iteration starts with the
// gradient at the current quaternion (the same bits as a fresh
// cost-and-gradient evaluation there, whose cost is the one carried over
// from the start or the accepted trial), trials are normalised steps along
// the negative gradient with a step that starts at 1 and only halves, any
// decrease is accepted, and the descent stops on the documented conditions
// and nowhere else.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rotation/descendFrame.h"
#include "tests/rotation/instrumentation.h"
#include "tests/rotation/referenceFrameCost.h"
#include "tests/rotation/rotationFixtures.h"

using namespace rotationFixtures;
using instrumentation::CostCall;

namespace {

// The first two are decided before an iteration tries any step, the other three after its trials.
// Where two hold at once, replay reports the gradient bound before the cost bound and a small
// decrease before the iteration cap.
enum class Stop { gradientBound, costBound, allRejected, smallDecrease, iterationCap };

const char* stopName(Stop stop)
{
    switch (stop) {
    case Stop::gradientBound: return "gradientBound";
    case Stop::costBound: return "costBound";
    case Stop::allRejected: return "allRejected";
    case Stop::smallDecrease: return "smallDecrease";
    case Stop::iterationCap: return "iterationCap";
    }
    return "?";
}

// What replay works out from the recorded calls, for comparison with what the descent left in its
// slot and cost entry. lastStep is the step after its last halving, so it may never have been
// tried.
struct Replay {
    Stop stop = Stop::gradientBound;
    int iterations = 0;       // cost-and-gradient evaluations
    int acceptedTrials = 0;
    double lastStep = 1.0;
    Quat final{};
    double d = 0.0;
};

// NaN has to match NaN here, because the descent from the zero quaternion yields NaN costs and ==
// alone would reject them. Zeros of either sign also match.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameQuat(const Quat& a, const Quat& b)
{
    for (int k = 0; k < 4; ++k) {
        if (!sameValue(a[k], b[k])) return false;
    }
    return true;
}

// The trial q - step * g, divided by its Euclidean length.
Quat trialFrom(const Quat& q, const double* g, double step)
{
    // The result is compared without a tolerance, so these operations must round exactly as the
    // descent's own do; an algebraically equal rewrite could differ in the last bit.
    Quat t;
    for (int k = 0; k < 4; ++k) t[k] = q[k] - step * g[k];
    const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + t[3] * t[3]);
    for (double& v : t) v /= length;
    return t;
}

// Walks the recorded evaluations of one descent from `start` on moments m, checking every call.
void replay(const std::vector<CostCall>& calls, const Moments& m, const Quat& start, Replay* out)
{
    // Index of the next unread call. Each read is preceded by a bounds assertion, so a record that
    // is too short fails the test instead of being read past its end.
    size_t next = 0;
    Quat q = start;
    ASSERT_LT(next, calls.size()) << "missing the cost at the start";
    const CostCall& first = calls[next++];
    ASSERT_FALSE(first.withGradient) << "the descent starts with the cost at its start";
    ASSERT_TRUE(sameQuat(first.q, q)) << "the first cost is taken at the start";
    double cHere = first.cost;  // cost at q: the start's, then the accepted trial's
    // Declared outside the loop because the step carries over between iterations: two rejections
    // in the first leave 0.25, and the second iteration's first trial uses 0.25, not 1.
    double step = 1.0;
    for (int iteration = 0;; ++iteration) {
        ASSERT_LT(next, calls.size()) << "missing evaluation at iteration " << iteration;
        const CostCall& at = calls[next++];
        ASSERT_TRUE(at.withGradient) << "an iteration starts with the gradient";
        ASSERT_TRUE(sameQuat(at.q, q)) << "the gradient is taken at the current quaternion";
        out->iterations = iteration + 1;
        const double c = cHere;
        const double* g = at.gradient;
        // What a fresh cost-and-gradient evaluation at q gives.
        double fresh[4], rows[6], rowsJac[24], gram[9], gramJac[36];
        const double freshCost = referenceFrameCostGradient(q.data(), fresh, m.energy, m.shapeScatter.data(),
                                                            m.crossScatter.data(), rows, rowsJac, gram, gramJac);
        ASSERT_TRUE(sameValue(c, freshCost)) << "the carried cost is the cost at q, iteration " << iteration;
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(sameValue(g[k], fresh[k])) << "gradient[" << k << "] at iteration " << iteration;
        }
        const double squaredGradient = g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3];
        // The squared length is held against the squared bound, which saves a root. Comparisons
        // with NaN are false, so a NaN cost and gradient pass this test and go on to the trials.
        if (squaredGradient < 1e-8 * 1e-8 || c < 1e-8) {
            out->stop = squaredGradient < 1e-8 * 1e-8 ? Stop::gradientBound : Stop::costBound;
            out->d = c;
            break;
        }
        // Rejections are counted afresh in each iteration, unlike the step. d starts at c, so it
        // shows no decrease if every trial is rejected.
        int rejected = 0;
        double d = c;
        for (;;) {
            ASSERT_LT(next, calls.size()) << "missing trial";
            const CostCall& trial = calls[next++];
            ASSERT_FALSE(trial.withGradient) << "a trial evaluates the cost alone";
            ASSERT_TRUE(sameQuat(trial.q, trialFrom(q, g, step))) << "trial " << rejected << " of step " << step;
            // Strictly lower: an equal cost is rejected, and so is a NaN on either side.
            if (trial.cost < c) {
                q = trial.q;
                d = trial.cost;
                ++out->acceptedTrials;
                break;
            }
            ++rejected;
            step *= 0.5;
            // The halving comes before this check, so 20 rejections from step 1 leave 2^-20
            // although the smallest step tried was 2^-19.
            if (rejected == 20) break;
        }
        out->d = d;
        cHere = d;
        // Stops when the iteration gained less than a thousandth of its starting cost: from c = 2,
        // reaching 1.999 gains 0.001, less than 0.002, and stops. With all trials rejected the
        // gain is 0, which also stops, since c is at least 1e-8 here. With NaN the comparison is
        // false and the descent goes on.
        if (0.001 * c > c - d) {
            out->stop = rejected == 20 ? Stop::allRejected : Stop::smallDecrease;
            break;
        }
        // Checked last, so a 40th iteration with a small decrease counts as smallDecrease.
        // iteration counts from 0, hence the + 1.
        if (iteration + 1 == 40) {
            out->stop = Stop::iterationCap;
            break;
        }
    }
    out->final = q;
    out->lastStep = step;
    // Every recorded call must have been consumed; a leftover one means the descent went on where
    // the rules say it stops.
    EXPECT_EQ(next, calls.size()) << "evaluations after the descent stopped";
}

struct TraceCase {
    std::string name;
    Moments moments;
    Quat start;
    Stop stop;
};

// Each expected stop depends on the pairing of seed, noise and start, so changing one of them can
// move a case to another stop. The zero quaternion rejects 20 trials in each of 40 iterations,
// which makes 1 + 40 * 21 = 841 evaluations.
std::vector<TraceCase> traceCases()
{
    const Sequence exact = makeSequence(10, 1, 21);
    const Sequence noisy = makeSequence(8, 1, 292, 1.0, 0.05);
    const Sequence stalled = makeSequence(15, 1, 41, 1.0, 0.2);
    const Sequence pixels = makeSequence(40, 1, 22, 300.0, 0.5);
    const Quat t = exact.truth[0], n = noisy.truth[0], p = pixels.truth[0], st = stalled.truth[0];
    return {
        {"NoPointsStopsOnTheGradient", Moments{}, {2.0, 0.0, -1.0, 0.5}, Stop::gradientBound},
        {"NearExactFitStopsOnTheCost", exact.moments(0), {3 * t[0] + 1e-6, 3 * t[1] - 2e-6, 3 * t[2], 3 * t[3] + 1e-6},
         Stop::costBound},
        {"ExactFitConvergesToTheCostBound", exact.moments(0), {t[0] + 0.2, t[1] - 0.1, t[2] + 0.15, t[3]},
         Stop::costBound},
        {"PixelScaleRejectsEveryTrial", pixels.moments(0), {p[0] + 0.03, p[1] - 0.02, p[2], p[3] + 0.01},
         Stop::allRejected},
        {"NoisyFitStallsOnASmallDecrease", stalled.moments(0), {st[0] + 0.05, st[1], st[2] - 0.05, st[3]},
         Stop::smallDecrease},
        {"ZigZagReachesTheIterationCap", noisy.moments(0), {n[0] + 0.3, n[1] - 0.2, n[2] + 0.1, n[3] + 0.2},
         Stop::iterationCap},
        {"ZeroQuaternionRunsEveryTrialOnNaN", exact.moments(0), {0, 0, 0, 0}, Stop::iterationCap},
    };
}

class DescentTraceTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(DescentTraceTest, EvaluationsFollowTheRulesAndStopAsExpected)
{
    const TraceCase& c = GetParam();
    // Slot 0 holds the start and slot 1 receives the result. The frame's cost entry begins
    // negative so that d is recorded whatever its value, NaN included.
    double quats[8] = {c.start[0], c.start[1], c.start[2], c.start[3], 0, 0, 0, 0};
    double costs[2] = {0, -1.0};
    double projRows[6], projRowsJac[24], projGram[9], projGramJac[36], trialQuat[4], gradient[4];
    // replay reads the record from its first entry and rejects leftovers, so it must hold this
    // descent's calls alone.
    instrumentation::reset();
    descendFrame(c.moments.energy, c.moments.shapeScatter.data(), c.moments.crossScatter.data(), costs, quats, 1, 0,
                 projRows, projRowsJac, projGram, projGramJac, trialQuat, gradient);

    Replay r;
    replay(instrumentation::costCalls(), c.moments, c.start, &r);
    // A failed ASSERT returns only from replay, leaving r partly filled; without this return the
    // checks below would compare meaningless values.
    if (HasFatalFailure()) return;
    // Compared as names so that a failure prints words instead of enum numbers.
    EXPECT_STREQ(stopName(r.stop), stopName(c.stop));
    EXPECT_TRUE(sameQuat({quats[4], quats[5], quats[6], quats[7]}, r.final)) << "slot holds the last accepted point";
    EXPECT_TRUE(sameValue(costs[1], r.d)) << "the first descent records d";

    switch (c.stop) {
    case Stop::gradientBound:
    case Stop::costBound:
        break;
    case Stop::allRejected:
        // One iteration of 20 trials with steps 1, 1/2, ..., 2^-19; the start stays, unnormalised.
        EXPECT_EQ(r.iterations, 1);
        EXPECT_EQ(instrumentation::costCalls().size(), 22u);  // the start's cost, its gradient, 20 trials
        EXPECT_EQ(r.lastStep, std::ldexp(1.0, -20));
        EXPECT_TRUE(sameQuat(r.final, c.start));
        break;
    case Stop::smallDecrease:
        EXPECT_LT(r.iterations, 40);
        // The last iteration must have accepted a trial, since 20 rejections there would have been
        // reported as allRejected.
        EXPECT_GT(r.acceptedTrials, 0);
        break;
    case Stop::iterationCap:
        EXPECT_EQ(r.iterations, 40);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Descents, DescentTraceTest, ::testing::ValuesIn(traceCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
