// The cost, its gradient and the dot product they are built on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rotation/dotProduct.h"
#include "rotation/frameCost.h"
#include "tests/rotation/rotationFixtures.h"

using namespace rotationFixtures;

namespace {

// ---- dotProduct ---------------------------------------------------------

TEST(DotProduct, EmptyOrNegativeLengthIsZero)
{
    // Both entries would contribute 9 + 16 = 25, so a result of 0 shows that neither product was
    // added.
    const double x[2] = {3.0, 4.0};
    EXPECT_EQ(dotProduct(x, x, 0), 0.0);
    EXPECT_EQ(dotProduct(x, x, -3), 0.0);
}

// Values whose sum depends on the order of the additions: 1e16 absorbs a
// lone 1 but not a 2, so only a strict left-to-right sum gives the expected bits.
TEST(DotProduct, AddsInIndexOrderForEveryLength)
{
    // The products are 1e16, 1, 1, -1e16, 1.5, 1, 1e16, 1, -1e16. After four terms the
    // left-to-right sum is 0, because each 1 is rounded away; adding 1 + 1 first would leave 2.
    // After nine terms it is 4, although the exact sum is 5.5.
    const std::vector<double> x = {1e16, 1.0, 1.0, -1e16, 3.0, 1.0, 1e16, 1.0, -1e16};
    const std::vector<double> y = {1.0, 1.0, 1.0, 1.0, 0.5, 1.0, 1.0, 1.0, 1.0};
    // Checking each prefix tests both the small lengths and the lengths 6 and 9 that the cost's
    // blocks have. The comparison is exact, since a tolerance would hide a changed order of
    // additions.
    for (int k = 1; k <= 9; ++k) {
        double expected = 0.0;
        for (int j = 0; j < k; ++j) expected += x[j] * y[j];
        EXPECT_EQ(dotProduct(x.data(), y.data(), k), expected) << "k = " << k;
    }
}

// ---- frameCost / frameCostGradient --------------------------------------

struct Evaluation {
    double cost;
    // Blocks are column-major: projRows is 2 x 3 and projGram 3 x 3. The Jacobians hold one such
    // block per quaternion component, so the derivative of entry k by q_i sits at 6 * i + k in
    // projRowsJac and at 9 * i + k in projGramJac.
    double projRows[6], projGram[9], projRowsJac[24], projGramJac[36], gradient[4];
};

Evaluation evaluateGradient(const Quat& q, const Moments& m)
{
    // The zero fill gives an output that is left unwritten a definite value, which the
    // zero-quaternion test then rejects because it expects NaN everywhere.
    Evaluation e{};
    e.cost = frameCostGradient(q.data(), e.gradient, m.energy, m.shapeScatter.data(), m.crossScatter.data(),
                               e.projRows, e.projRowsJac, e.projGram, e.projGramJac);
    return e;
}

// Callers that want only the cost pass no buffers; the local arrays then take the projection and
// Gram matrix, so frameCost gets valid storage either way.
double evaluateCost(const Quat& q, const Moments& m, double* projRows = nullptr, double* projGram = nullptr)
{
    double rows[6], gram[9];
    return frameCost(q.data(), m.energy, m.shapeScatter.data(), m.crossScatter.data(), projRows ? projRows : rows,
                     projGram ? projGram : gram);
}

class FrameCostTest : public ::testing::Test {
protected:
    // Seven points in one frame, with noise 0.3 so that the measurements are not an exact
    // projection of the shape and the residual stays well away from zero.
    Sequence sequence = makeSequence(7, 1, 3, 1.0, 0.3);
    // Members are initialised in declaration order, so sequence must stay above m, W and S: the
    // moments are computed from it and the two pointers refer to its vectors.
    Moments m = sequence.moments(0);
    const double* W = sequence.W.data();
    const double* S = sequence.S.data();
};

// At (1, 0, 0, 0) the squared length is 1 and the entries are small integers, so projections and
// Jacobian can be compared exactly. The q_0 block is zero because moving along q_0 only changes
// the length; for q_1 the single nonzero entry is dR23 = -2, at index 6 + 5 = 11.
TEST_F(FrameCostTest, IdentityQuaternion)
{
    const Evaluation e = evaluateGradient({1, 0, 0, 0}, m);
    const double rows[6] = {1, 0, 0, 1, 0, 0};
    const double gram[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    const double rowsJac[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0, 0, 2, 0, 0, 2, -2, 0, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(e.projRows[k], rows[k]);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(e.projGram[k], gram[k]);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(e.projRowsJac[k], rowsJac[k]) << k;

    const auto& ss = m.shapeScatter;  // (r, c) at (r-1) + 3(c-1)
    const auto& cs = m.crossScatter;  // (r, c) at (r-1) + 2(c-1)
    // With projGram = diag(1, 1, 0) only the (1,1) and (2,2) entries of shapeScatter survive, and
    // the projection picks the same two entries of crossScatter.
    const double cost = m.energy + ss[0] + ss[4] - 2 * (cs[0] + cs[3]);
    EXPECT_NEAR(e.cost, cost, 1e-13 * m.energy);
    EXPECT_NEAR(e.cost, directCost({1, 0, 0, 0}, W, S, 7), 1e-12 * m.energy);
    // For q_1, the -2 in R23 meets crossScatter (2,3) = cs[5] and shapeScatter (2,3) = ss[7]. The
    // outer factors of -2 and +2 turn these into 4 * cs[5] - 4 * ss[7].
    const double gradient[4] = {0, 4 * (cs[5] - ss[7]), 4 * (ss[6] - cs[4]), 4 * (cs[2] - cs[1])};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e.gradient[k], gradient[k], 1e-13 * m.energy) << k;
}

// (1, 0, 0, 1) has length sqrt(2) and turns the image point of (X1, X2, X3) into (-X2, X1).
TEST_F(FrameCostTest, QuarterTurnAboutTheViewAxis)
{
    // Here n = 2 and 1/n = 0.5 is exact, so R21 = 2 * 1 * 0.5 = 1 and R12 = -1 carry no rounding
    // and can be compared with EXPECT_EQ.
    double rows[6];
    const double cost = evaluateCost({1, 0, 0, 1}, m, rows);
    const double expected[6] = {0, 1, -1, 0, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(rows[k], expected[k]);
    double direct = 0.0;
    for (int p = 0; p < 7; ++p) {
        // The projected point is (-X2, X1), so subtracting it from the measurement adds X2 in the
        // first coordinate and subtracts X1 in the second.
        const double dx = W[2 * p] + S[3 * p + 1], dy = W[2 * p + 1] - S[3 * p];
        direct += dx * dx + dy * dy;
    }
    EXPECT_NEAR(cost, direct, 1e-12 * m.energy);
}

// Quaternions of several lengths and directions, unit and not.
const Quat generalQuats[] = {{0.3, -0.5, 0.7, 0.2}, {2.0, 1.0, -0.5, 3.0}, {-0.01, 0.02, 0.005, -0.03},
                             {0.0, 0.0, 1.0, 0.0}};

// The moment-based cost is compared with a sum over the points whose projection comes from
// Hamilton products, so the two sides share no closed form. The cost tolerance scales with the
// energy because the cost is a difference of terms of that size.
TEST_F(FrameCostTest, CostIsTheResidualOfTheProjection)
{
    for (const Quat& q : generalQuats) {
        double rows[6], gram[9];
        const double cost = evaluateCost(q, m, rows, gram);
        EXPECT_NEAR(cost, directCost(q, W, S, 7), 1e-12 * m.energy);
        const auto pi = projectionOf(q);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(rows[k], pi[k], 1e-15);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // Entry (a, b) is the dot product of columns a and b of the 2 x 3 projection;
                // column a starts at pi[2 * a].
                EXPECT_NEAR(gram[a + 3 * b], pi[2 * a] * pi[2 * b] + pi[2 * a + 1] * pi[2 * b + 1], 1e-15);
            }
        }
    }
}

TEST_F(FrameCostTest, GradientMatchesCentralDifferences)
{
    for (const Quat& q : generalQuats) {
        const Evaluation e = evaluateGradient(q, m);
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // The cost depends on direction only, so its gradient grows as 1 / length. Scaling the
        // step with the length keeps the relative perturbation at 1e-5 for short and long
        // quaternions alike, and the tolerance is divided by the length for the same reason.
        const double h = 1e-5 * length;
        for (int i = 0; i < 4; ++i) {
            Quat up = q, down = q;
            up[i] += h;
            down[i] -= h;
            const double difference = (evaluateCost(up, m) - evaluateCost(down, m)) / (2 * h);
            EXPECT_NEAR(e.gradient[i], difference, 1e-6 * m.energy / length) << "q_" << i;
        }
    }
}

// The symmetric part of each one-sided Gram derivative is half the derivative of projGram.
TEST_F(FrameCostTest, GramJacobianIsHalfTheGramDerivative)
{
    const Quat q = generalQuats[1];
    const Evaluation e = evaluateGradient(q, m);
    const double h = 1e-6;
    bool someAsymmetry = false;
    for (int i = 0; i < 4; ++i) {
        Quat up = q, down = q;
        up[i] += h;
        down[i] -= h;
        double gramUp[9], gramDown[9];
        evaluateCost(up, m, nullptr, gramUp);
        evaluateCost(down, m, nullptr, gramDown);
        const double* column = e.projGramJac + 9 * i;
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                const double derivative = (gramUp[a + 3 * b] - gramDown[a + 3 * b]) / (2 * h);
                // Each column holds Pi' * J, while the derivative of Pi' * Pi is that matrix plus
                // its transpose. Averaging the column with its transpose therefore gives half the
                // derivative.
                const double symmetric = 0.5 * (column[a + 3 * b] + column[b + 3 * a]);
                EXPECT_NEAR(symmetric, 0.5 * derivative, 1e-7);
                someAsymmetry = someAsymmetry || std::fabs(column[a + 3 * b] - column[b + 3 * a]) > 1e-3;
            }
        }
    }
    // Guards the one-sided form: a Jacobian that was already symmetrised would pass the comparison
    // above but fail here.
    EXPECT_TRUE(someAsymmetry);
}

// Scaling q changes neither cost nor projection, so the derivative along q itself must vanish: the
// sum of q_i times the i-th derivative is zero for the gradient and for each Jacobian entry.
TEST_F(FrameCostTest, GradientAndJacobiansAreOrthogonalToQ)
{
    for (const Quat& q : generalQuats) {
        const Evaluation e = evaluateGradient(q, m);
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        double radial = 0.0;
        for (int i = 0; i < 4; ++i) radial += q[i] * e.gradient[i];
        EXPECT_NEAR(radial, 0.0, 1e-13 * m.energy);
        for (int k = 0; k < 6; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i) sum += q[i] * e.projRowsJac[6 * i + k];
            EXPECT_NEAR(sum, 0.0, 1e-14 / length);
        }
        for (int k = 0; k < 9; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i) sum += q[i] * e.projGramJac[9 * i + k];
            EXPECT_NEAR(sum, 0.0, 1e-14 / length);
        }
    }
}

// The comparisons are exact, so both entry points must do the same arithmetic in the same order
// for cost, projection and Gram matrix.
TEST_F(FrameCostTest, CostAloneAgreesWithCostAndGradient)
{
    for (const Quat& q : generalQuats) {
        double rows[6], gram[9];
        const double cost = evaluateCost(q, m, rows, gram);
        const Evaluation e = evaluateGradient(q, m);
        EXPECT_EQ(cost, e.cost);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(rows[k], e.projRows[k]);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(gram[k], e.projGram[k]);
    }
}

// q -> c q keeps the cost and projections and divides the derivatives by c:
// exactly for a power of two or -1, to rounding otherwise.
struct ScaleCase {
    double factor;
    // True when scaling by the factor changes only exponents or signs, so that no rounding step
    // differs between the two evaluations.
    bool exact;
};

class FrameCostScaleTest : public FrameCostTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(FrameCostScaleTest, ScaleAndSignInvariance)
{
    const ScaleCase scale = GetParam();
    const Quat q = generalQuats[0];
    const Quat scaled = {scale.factor * q[0], scale.factor * q[1], scale.factor * q[2], scale.factor * q[3]};
    const Evaluation a = evaluateGradient(q, m);
    const Evaluation b = evaluateGradient(scaled, m);
    // Takes the expected value first and ignores the tolerance for exact factors.
    auto expectSame = [&](double expected, double actual, double tolerance) {
        if (scale.exact) {
            EXPECT_EQ(actual, expected);
        } else {
            EXPECT_NEAR(actual, expected, tolerance);
        }
    };
    expectSame(a.cost, b.cost, 1e-13 * m.energy);
    for (int k = 0; k < 6; ++k) expectSame(a.projRows[k], b.projRows[k], 1e-15);
    for (int k = 0; k < 9; ++k) expectSame(a.projGram[k], b.projGram[k], 1e-15);
    const double c = scale.factor;
    // Derivatives scale inversely: factor 2 halves them and factor -1 flips their sign, while the
    // cost and projections above stay the same. The tolerance shrinks or grows with them.
    for (int k = 0; k < 4; ++k) expectSame(a.gradient[k] / c, b.gradient[k], 1e-13 * m.energy / std::fabs(c));
    for (int k = 0; k < 24; ++k) expectSame(a.projRowsJac[k] / c, b.projRowsJac[k], 1e-14 / std::fabs(c));
    for (int k = 0; k < 36; ++k) expectSame(a.projGramJac[k] / c, b.projGramJac[k], 1e-14 / std::fabs(c));
}

INSTANTIATE_TEST_SUITE_P(Factors, FrameCostScaleTest,
                         ::testing::Values(ScaleCase{2.0, true}, ScaleCase{-1.0, true}, ScaleCase{0.25, true},
                                           ScaleCase{-7.0 / 3.0, false}, ScaleCase{1000.0, false}));

// Noise-free measurements: the true rotation fits exactly, with zero gradient.
TEST(FrameCostExactFit, CostAndGradientVanishAtTheTruth)
{
    const Sequence s = makeSequence(12, 1, 5);
    const Moments m = s.moments(0);
    const Evaluation e = evaluateGradient(s.truth[0], m);
    // The cost is a small difference of terms as large as the energy, so rounding can leave it
    // slightly above or below zero; the bound is relative to the energy.
    EXPECT_NEAR(e.cost, 0.0, 1e-13 * m.energy);
    for (double g : e.gradient) EXPECT_NEAR(g, 0.0, 1e-13 * m.energy);
    EXPECT_GT(evaluateCost({1, 0, 0, 0}, m), 1e-3 * m.energy);  // the fixture is not trivially fitted
}

// A zero quaternion has no direction. In the reference arithmetic 1/n is infinite and each
// numerator is 0, so the products are NaN and spread to the cost and derivatives. NaN compares
// unequal to itself, hence isnan instead of EXPECT_EQ.
TEST(FrameCostZeroQuaternion, EveryValueIsNaN)
{
    const Moments m = makeSequence(4, 1, 9).moments(0);
    const Evaluation e = evaluateGradient({0, 0, 0, 0}, m);
    EXPECT_TRUE(std::isnan(e.cost));
    for (double v : e.projRows) EXPECT_TRUE(std::isnan(v));
    for (double v : e.projGram) EXPECT_TRUE(std::isnan(v));
    for (double v : e.projRowsJac) EXPECT_TRUE(std::isnan(v));
    for (double v : e.projGramJac) EXPECT_TRUE(std::isnan(v));
    for (double v : e.gradient) EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(std::isnan(evaluateCost({0, 0, 0, 0}, m)));
}

}  // namespace
