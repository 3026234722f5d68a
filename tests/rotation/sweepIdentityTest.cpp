// Whole sweeps give the same bits as a sweep that evaluates step by step:
// the straightforward cost and gradient at every iteration's quaternion and
// at every trial, with nothing carried from one evaluation to the next.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "rotation/blas.h"
#include "rotation/dotProduct.h"
#include "rotation/sweepRotations.h"
#include "tests/rotation/referenceFrameCost.h"
#include "tests/rotation/rotationFixtures.h"

using namespace rotationFixtures;

namespace {

// Compares representations, so +0 and -0 differ, and two NaNs match only with equal payloads; the
// test below therefore accepts NaN against NaN separately.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One descent of slot i from slot start, each iteration evaluating the cost
// and gradient afresh at q and each trial its own cost.
void referenceDescent(double energy, const double* shape, const double* cross, double* costs, double* quats, int i,
                      int start)
{
    // q refines slot i in place. When start is another slot, the copy overwrites whatever slot i
    // held, even if this descent ends at a higher cost than an earlier one.
    double* q = quats + 4 * size_t(i);
    for (int k = 0; k < 4; ++k) q[k] = quats[4 * size_t(start) + k];
    double rows[6], rowsJac[24], gram[9], gramJac[36], g[4];
    const blasInt four = 4, unit = 1;
    // The step lives outside the iteration loop, so halvings carry over: a trial accepted at 0.125
    // makes the next iteration begin at 0.125, and it never grows back within a descent.
    double step = 1.0, d = 0.0;
    for (int iteration = 0;;) {
        const double c = referenceFrameCostGradient(q, g, energy, shape, cross, rows, rowsJac, gram, gramJac);
        // The squared gradient norm is compared with a squared tolerance, which avoids a root. A
        // NaN cost or gradient fails both comparisons and goes on to the trials.
        if (ddot(&four, g, &unit, g, &unit) < 1e-8 * 1e-8 || c < 1e-8) {
            d = c;
            break;
        }
        // If all 20 trials are rejected, d still equals c, the decrease is zero and the relative
        // test below ends the descent with q unmoved.
        d = c;
        for (int trial = 0; trial < 20;) {
            double t[4];
            for (int k = 0; k < 4; ++k) t[k] = q[k] - step * g[k];
            const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + t[3] * t[3]);
            for (double& v : t) v /= length;
            const double cTrial = referenceFrameCost(t, energy, shape, cross, rows, gram);
            if (cTrial < c) {
                for (int k = 0; k < 4; ++k) q[k] = t[k];
                d = cTrial;
                break;
            }
            ++trial;
            step *= 0.5;
        }
        // Stops once an iteration gains less than a thousandth of its cost: from c = 2 to d =
        // 1.999 the gain 0.001 is below 0.002. With NaN this is false, so the iteration limit ends
        // the loop.
        if (0.001 * c > c - d) break;
        if (++iteration >= 40) break;
    }
    // Keeps the lowest cost over the slot's descents, with a negative entry meaning none yet. A
    // NaN recorded first stays, since both comparisons with it are false.
    if (d < costs[i] || costs[i] < 0) costs[i] = d;
}

// The sweep's moments and schedule around referenceDescent.
void referenceSweep(const Sequence& s, const std::vector<double>& q0, std::vector<double>* quats,
                    std::vector<double>* costs)
{
    const int P = s.P, F = s.F;
    *quats = q0;
    costs->assign(size_t(F), -1.0);
    std::vector<double> energy(static_cast<size_t>(F)), shape(9 * size_t(F)), cross(6 * size_t(F));
    const blasInt points = P, two = 2, three = 3;
    const double one = 1.0, zero = 0.0;
    for (int f = 0; f < F; ++f) {
        const double* W = &s.W[2 * size_t(P) * f];
        const double* S = &s.S[3 * size_t(P) * f];
        energy[f] = dotProduct(W, W, 2 * P);
        // For real data "C" is a plain transpose, giving the column-major 3 x 3 product S S'; the
        // zero factor discards the output's previous contents.
        dgemm("N", "C", &three, &three, &points, &one, S, &three, S, &three, &zero, &shape[9 * size_t(f)], &three);
        dgemm("N", "C", &two, &three, &points, &one, W, &two, S, &three, &zero, &cross[6 * size_t(f)], &two);
    }
    auto descend = [&](int i, int start) {
        referenceDescent(energy[i], &shape[9 * size_t(i)], &cross[6 * size_t(i)], costs->data(), quats->data(), i,
                         start);
    };
    // Descents share quats, so order matters: each pass hands on quaternions just refined. For F =
    // 3 a cycle runs (1,0), (2,1), (1,2), (0,1).
    for (int i = 0; i < F; ++i) descend(i, i);
    for (int cycle = 0; cycle < 5 && F > 1; ++cycle) {
        for (int i = 1; i < F; ++i) descend(i, i - 1);
        for (int i = F - 2; i >= 0; --i) descend(i, i + 1);
    }
}

// The name becomes part of the test's name, so it must be unique and alphanumeric; starts holds
// four values per frame.
struct SweepCase {
    std::string name;
    Sequence sequence;
    std::vector<double> starts;
};

std::vector<SweepCase> sweepCases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<SweepCase> cases;
    const Sequence exact = makeSequence(20, 12, 71);
    cases.push_back({"NoiseFreeNearStarts", exact, perturbedStarts(exact, 0.05, 1)});
    const Sequence noisy = makeSequence(41, 30, 72, 1.0 / std::sqrt(41.0), 0.01, 0.02);
    cases.push_back({"NoisyRoughStarts", noisy, perturbedStarts(noisy, 0.3, 2)});
    const Sequence large = makeSequence(15, 8, 73, 3.0, 0.5, 0.2);
    std::vector<double> scaled = perturbedStarts(large, 0.5, 3);
    // The period of three runs across four components, so the directions change as well as the
    // lengths.
    for (size_t k = 0; k < scaled.size(); ++k) scaled[k] *= k % 3 == 0 ? -250.0 : 0.004;  // far from unit length
    cases.push_back({"UnnormalisedStartsFastTurns", large, scaled});
    // Energies are in the millions while the residual costs are around ten, so the cost is a small
    // difference of large terms and exposes changes in rounding.
    const Sequence pixels = makeSequence(30, 6, 74, 300.0, 0.5);
    cases.push_back({"PixelScale", pixels, perturbedStarts(pixels, 0.05, 4)});
    Sequence broken = makeSequence(10, 7, 75, 1.0, 0.05);
    // Index 65 is the second coordinate of point 2. Every trial is rejected, so frame 3 passes its
    // neighbour's quaternion on unchanged.
    broken.W[2 * 10 * 3 + 5] = nan;  // frame 3 has a NaN cost everywhere
    std::vector<double> zeroStart = perturbedStarts(broken, 0.2, 5);
    // Its norm is zero, so the first cost is NaN and stays recorded, although the next forward
    // pass replaces the quaternion with one from frame 4.
    for (int k = 0; k < 4; ++k) zeroStart[4 * 5 + k] = 0.0;  // frame 5 starts from the zero quaternion
    cases.push_back({"NaNFrameAndZeroStart", broken, zeroStart});
    // Lengths whose squares are only just normal doubles, alternately near
    // the smallest and the largest: starts taken as they are, whatever the
    // descent then makes of them.
    const Sequence edge = makeSequence(12, 6, 76, 1.0, 0.05);
    std::vector<double> edgeStarts = perturbedStarts(edge, 0.2, 6);
    for (int f = 0; f < edge.F; ++f) {
        const Quat q = normalised({edgeStarts[4 * f], edgeStarts[4 * f + 1], edgeStarts[4 * f + 2],
                                   edgeStarts[4 * f + 3]});
        // Squared lengths come to about 1.0002 DBL_MIN on even frames and 0.9998 DBL_MAX on odd
        // ones.
        const double length = f % 2 == 0 ? 1.0001 * std::sqrt(DBL_MIN) : 0.9999 * std::sqrt(DBL_MAX);
        for (int k = 0; k < 4; ++k) edgeStarts[4 * f + k] = length * q[k];
    }
    cases.push_back({"StartsAtTheEdgesOfTheNormalRange", edge, edgeStarts});
    return cases;
}

class SweepIdentityTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepIdentityTest, SameBitsAsTheStepByStepSweep)
{
    const SweepCase& c = GetParam();
    const Sequence& s = c.sequence;
    std::vector<double> quats(4 * size_t(s.F)), costs(size_t(s.F));
    ASSERT_TRUE(sweepRotations(s.W.data(), s.S.data(), c.starts.data(), s.P, s.F, quats.data(), costs.data()));
    std::vector<double> expectedQuats, expectedCosts;
    referenceSweep(s, c.starts, &expectedQuats, &expectedCosts);
    for (size_t k = 0; k < quats.size(); ++k) {
        EXPECT_TRUE(sameBits(quats[k], expectedQuats[k]) || (std::isnan(quats[k]) && std::isnan(expectedQuats[k])))
            << "Q[" << k << "]: " << quats[k] << " vs " << expectedQuats[k];
    }
    for (size_t f = 0; f < costs.size(); ++f) {
        EXPECT_TRUE(sameBits(costs[f], expectedCosts[f]) || (std::isnan(costs[f]) && std::isnan(expectedCosts[f])))
            << "cost[" << f << "]: " << costs[f] << " vs " << expectedCosts[f];
    }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepIdentityTest, ::testing::ValuesIn(sweepCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
