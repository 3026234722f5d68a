// The pieces of the reconstruction's start: the seeded normals, the nearest
// orthonormal rows, the corrective cost and its minimiser, quaternions from
// rows, the repair of rows, the sweep order, the completion of tracks and
// the first basis.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/tracks/tracks.h"
#include "reconstructShape/core/start/start.h"
#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/fit/step.h"
#include "tests/core/startFixtures.h"

namespace {

using startFixtures::makeTracks;

// The generator has to reproduce the reference numbers to a few units in the last place, since the
// tolerance is 1e-15 relative to each value. The seed is a double, so the cases include a
// fractional one and one far beyond the integer range.
TEST(StandardNormals, DrawTheNumbersOfTheReferenceGenerator)
{
    // Printed by the toolbox's .m standardNormals(count, seed) in Octave.
    struct Case {
        size_t count;
        double seed;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {7, 1,
         {-0.38604692033426785, 1.0055228579847553, -2.1592303705840066, -1.3618296328987329, 4.688357614070485,
          -0.57521377732351686, 0.88773987742298011}},
        {4, 12345.7, {2.1114087017551437, -0.83850443147868869, -0.46454514471376007, 0.028836646310086627}},
        {3, 1e300, {3.2852859526035707, -0.72352164283879683, 3.5669202279919028}},
    };
    for (const Case& c : cases) {
        std::vector<double> values(c.count);
        standardNormals(c.count, c.seed, values.data());
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-15 * std::fabs(c.expected[i])) << "seed " << c.seed << " i " << i;
    }
}

// The nearest orthonormal rows to a 2 x 3 block A = U S V' are U V', so an independent SVD of each
// frame supplies the expected result.
TEST(OrthonormalRows, GiveThePolarFactorOfEveryFrame)
{
    const int32_t F = 6;
    std::mt19937 rng(4);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> A(6 * F);
    for (double& a : A) a = gauss(rng);
    A[0] *= 1e-3;  // a frame far from orthonormal
    std::vector<double> rows(6 * F), inPlace = A;
    orthonormalRows(A.data(), F, rows.data());
    // Input and output are the same array here. The result must equal the separate-output run bit
    // for bit, which fails if a frame's entries are overwritten before they have been read.
    orthonormalRows(inPlace.data(), F, inPlace.data());
    for (int32_t f = 0; f < F; ++f) {
        Eigen::Matrix<double, 2, 3> Af, Rf;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                // Rows are interleaved and column-major: row r of frame f, column c, sits at 2f +
                // r + 2F c. The stacked layout of cameraRows differs, so the two must not be
                // mixed.
                Af(r, c) = A[2 * f + r + 2 * F * c];
                Rf(r, c) = rows[2 * f + r + 2 * F * c];
                EXPECT_EQ(inPlace[2 * f + r + 2 * F * c], Rf(r, c));
            }
        Eigen::JacobiSVD<Eigen::MatrixXd> svd(Af, Eigen::ComputeThinU | Eigen::ComputeThinV);
        const Eigen::Matrix<double, 2, 3> polar = svd.matrixU() * svd.matrixV().transpose();
        EXPECT_LT((Rf - polar).cwiseAbs().maxCoeff(), 1e-12) << "frame " << f;
    }
}

// Checks the analytic gradient one entry of g at a time. With h = 1e-6 the truncation error is of
// order h squared and the rounding error of a cost no larger than 1 is about 1e-10, both well
// below the tolerance of 1e-7.
TEST(CorrectiveCost, GradientMatchesCentralDifferences)
{
    const int32_t F = 5, n = 6;
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> motion(2 * F * n), g(3 * n), gradient(3 * n), scratch(correctiveCostScratchValues(F));
    for (double& m : motion) m = gauss(rng);
    for (double& v : g) v = gauss(rng);
    const double value = correctiveCost(motion.data(), F, n, g.data(), gradient.data(), scratch.data());
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0);
    for (int j = 0; j < 3 * n; ++j) {
        const double h = 1e-6;
        std::vector<double> plus = g, minus = g;
        plus[j] += h;
        minus[j] -= h;
        // A null gradient asks for the value alone; the scratch array is reused between the calls.
        const double difference =
            (correctiveCost(motion.data(), F, n, plus.data(), nullptr, scratch.data()) -
             correctiveCost(motion.data(), F, n, minus.data(), nullptr, scratch.data())) /
            (2 * h);
        EXPECT_NEAR(gradient[j], difference, 1e-7) << "entry " << j;
    }
}

// The same difference check as for the corrective cost, but for each of the 3F residuals against
// each of the 3n entries of g. The return value must also be the sum of the squared residuals.
TEST(UnitRowsResiduals, JacobianMatchesCentralDifferences)
{
    const int32_t F = 5, n = 6;
    std::mt19937 rng(8);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> motion(2 * F * n), g(3 * n), residuals(3 * F), jacobian(3 * F * 3 * n);
    std::vector<double> plusResiduals(3 * F), minusResiduals(3 * F);
    for (double& m : motion) m = gauss(rng);
    for (double& v : g) v = 0.5 * gauss(rng);
    const double squares = unitRowsResiduals(motion.data(), F, n, g.data(), residuals.data(), jacobian.data());
    double sum = 0;
    for (double r : residuals) sum += r * r;
    EXPECT_NEAR(squares, sum, 1e-12 * sum);
    for (int j = 0; j < 3 * n; ++j) {
        const double h = 1e-6;
        std::vector<double> plus = g, minus = g;
        plus[j] += h;
        minus[j] -= h;
        unitRowsResiduals(motion.data(), F, n, plus.data(), plusResiduals.data(), nullptr);
        unitRowsResiduals(motion.data(), F, n, minus.data(), minusResiduals.data(), nullptr);
        for (int i = 0; i < 3 * F; ++i) {
            const double difference = (plusResiduals[i] - minusResiduals[i]) / (2 * h);
            // The Jacobian is column-major with 3F rows, one column per entry of g. These
            // residuals are not bounded by 1 as the cost is, so the tolerance grows with the
            // derivative once that exceeds 1 in size.
            EXPECT_NEAR(jacobian[i + 3 * F * j], difference, 1e-7 * std::max(1.0, std::fabs(difference)))
                << "residual " << i << ", entry " << j;
        }
    }
}

// The cost must ignore each frame's own scale and sign. The tracks serve for their camera rows
// alone, so K = 0 and a few points are enough.
TEST(CorrectiveCost, VanishesOnScaledOrthonormalPairs)
{
    // motion_f = c_f R_f (c_f of either sign) and g = I: every term is zero.
    const auto t = makeTracks(4, 6, 0, 3);
    std::vector<double> motion(6 * 6), g = {1, 0, 0, 0, 1, 0, 0, 0, 1}, scratch(correctiveCostScratchValues(6));
    for (int32_t f = 0; f < 6; ++f)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                motion[2 * f + r + 12 * c] = (f % 2 ? -0.5 : 3.0 + f) * t.cameraRows[f + 6 * r + 12 * c];
    // The scales are 3, -0.5, 5, -0.5, 7, -0.5 for frames 0 to 5. The source index f + 6r + 12c
    // reads stacked rows, while the target index writes the interleaved ones that the cost takes.
    EXPECT_LT(correctiveCost(motion.data(), 6, 3, g.data(), nullptr, scratch.data()), 1e-15);
}

TEST(UnitRowsResiduals, VanishOnlyOnOrthonormalPairsOfUnitLength)
{
    // motion_f = c R_f and g = I: zero at c = +-1 only, where every frame's
    // rows have unit length (the scaled pairs that correctiveCost takes are
    // not enough), and each frame's squares are 2 (c^2 - 1)^2 otherwise.
    const auto t = makeTracks(4, 6, 0, 3);
    std::vector<double> motion(6 * 6), g = {1, 0, 0, 0, 1, 0, 0, 0, 1}, residuals(18);
    for (const double c : {1.0, -1.0, 0.5, 3.0}) {
        for (int32_t f = 0; f < 6; ++f)
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 3; ++k) motion[2 * f + r + 12 * k] = c * t.cameraRows[f + 6 * r + 12 * k];
        // For c = 0.5 the expected sum is 6 * 2 * 0.5625 = 6.75, and for c = 3 it is 6 * 2 * 64 =
        // 768. Both signs of c = 1 must give zero.
        EXPECT_NEAR(unitRowsResiduals(motion.data(), 6, 3, g.data(), residuals.data(), nullptr),
                    6 * 2 * (c * c - 1) * (c * c - 1), 1e-12)
            << "c " << c;
    }
}

// A narrow curved valley with its minimum of 0 at (1, 1). The context is unused, and the gradient
// is written unconditionally, so the caller must pass room for two values.
double rosenbrock(void*, const double* x, double* gradient)
{
    const double a = 1 - x[0], b = x[1] - x[0] * x[0];
    gradient[0] = -2 * a - 400 * x[0] * b;
    gradient[1] = 200 * b;
    return a * a + 100 * b * b;
}

// 0.5 x'Ax - b'x + 10 for a fixed positive definite A (4 x 4).
struct Quadratic {
    // Must be symmetric, because the gradient below is written as A x - b, which holds for no
    // other A.
    Eigen::Matrix4d A;
    Eigen::Vector4d b;
};

// The constant 10 moves the minimum value away from zero, so a minimiser cannot rely on the value
// vanishing. The gradient is written before the value is formed from x, so the two arrays must not
// overlap.
double quadratic(void* context, const double* x, double* gradient)
{
    const Quadratic* q = static_cast<const Quadratic*>(context);
    const Eigen::Map<const Eigen::Vector4d> v(x);
    Eigen::Map<Eigen::Vector4d> g(gradient);
    g = q->A * v - q->b;
    return 0.5 * v.dot(q->A * v) - q->b.dot(v) + 10;
}

TEST(MinimizeBfgs, ReachesTheMinimumOfSmoothFunctions)
{
    {
        // The scratch array holds n * n + 7n values: 18 for n = 2 here and 44 for n = 4 below.
        std::vector<double> x = {-1.2, 1}, scratch(2 * 2 + 7 * 2);
        double value = 0;
        int32_t iterations = 0;
        minimizeBfgs(rosenbrock, nullptr, 2, 400, 1e-12, x.data(), &value, &iterations, scratch.data());
        EXPECT_NEAR(x[0], 1, 1e-5);
        EXPECT_NEAR(x[1], 1, 1e-5);
        EXPECT_LT(value, 1e-10);
        // Staying under the limit shows that the minimiser stopped by its own criterion and did
        // not merely run out of steps.
        EXPECT_LT(iterations, 400);
    }
    {
        Quadratic q;
        Eigen::Matrix4d M;
        M << 2, 1, 0, 0.5, 0, 3, 1, 0, 1, 0, 4, 1, 0.5, 0, 1, 1;
        // M'M has no negative eigenvalue, so adding the identity keeps every eigenvalue of A at 1
        // or more. The quadratic then has exactly one minimum, at the solution of A x = b.
        q.A = M.transpose() * M + Eigen::Matrix4d::Identity();
        q.b << 1, -2, 3, 0.5;
        const Eigen::Vector4d expected = q.A.ldlt().solve(q.b);
        std::vector<double> x(4, 0.0), scratch(16 + 28);
        double value = 0;
        int32_t iterations = 0;
        minimizeBfgs(quadratic, &q, 4, 400, 1e-14, x.data(), &value, &iterations, scratch.data());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], expected(i), 1e-6) << i;
    }
    {
        // At most maxIterations steps.
        std::vector<double> x = {-1.2, 1}, scratch(18);
        double value = 0;
        int32_t iterations = 0;
        minimizeBfgs(rosenbrock, nullptr, 2, 3, 1e-12, x.data(), &value, &iterations, scratch.data());
        EXPECT_EQ(iterations, 3);
        // At (-1.2, 1) the terms are a = 2.2 and b = -0.44, so the start's value is 4.84 + 100 *
        // 0.1936 = 24.2.
        EXPECT_LT(value, 24.2);  // below the start's value
    }
}

// Sends quaternions to camera rows and back. Several inputs are not of unit length, so the result
// is compared with the normalised input.
TEST(QuaternionsFromRows, RoundTripCameraRowsAtEveryPivot)
{
    const double h = std::sqrt(0.5);
    // Identity, half turns about x, y, z (each component the pivot), a
    // negative scalar part, near-half turns and a general rotation.
    const std::vector<std::vector<double>> cases = {
        {1, 0, 0, 0},    {0, 1, 0, 0},    {0, 0, 1, 0},         {0, 0, 0, 1},        {-h, h, 0, 0},
        {0.01, 0, 0, 1}, {0.02, 1, 1, 0}, {0.3, -0.5, 0.7, 0.4}, {-0.6, 0.2, -0.1, 0.7}};
    const int32_t F = static_cast<int32_t>(cases.size());
    std::vector<double> Q(4 * F);
    for (int32_t f = 0; f < F; ++f) std::copy(cases[f].begin(), cases[f].end(), Q.begin() + 4 * f);
    std::vector<double> stacked(6 * F), interleaved(6 * F), back(4 * F);
    cameraRowsFromQuaternions(Q.data(), F, stacked.data());
    for (int c = 0; c < 3; ++c)
        for (int32_t f = 0; f < F; ++f) {
            // Undoes the stacked layout that cameraRowsFromQuaternions writes, because
            // quaternionsFromRows reads each frame's two rows next to each other.
            interleaved[2 * f + 2 * F * c] = stacked[f + 2 * F * c];
            interleaved[2 * f + 1 + 2 * F * c] = stacked[F + f + 2 * F * c];
        }
    quaternionsFromRows(interleaved.data(), F, back.data());
    for (int32_t f = 0; f < F; ++f) {
        const double* q = Q.data() + 4 * f;
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        double same = 0, opposite = 0, length = 0;
        for (int k = 0; k < 4; ++k) {
            // q and -q are the same rotation, so the whole quaternion may come back with either
            // sign. Taking the largest error per sign first, and the smaller of the two
            // afterwards, rejects a result whose components disagree about the sign.
            same = std::max(same, std::fabs(back[4 * f + k] - q[k] / n));
            opposite = std::max(opposite, std::fabs(back[4 * f + k] + q[k] / n));
            length += back[4 * f + k] * back[4 * f + k];
        }
        EXPECT_LT(std::min(same, opposite), 1e-14) << "case " << f;
        // The scalar part is returned non-negative, so {-h, h, 0, 0} comes back as {h, -h, 0, 0}.
        // For the exact half turns it is zero and either sign passes.
        EXPECT_GE(back[4 * f], 0.0) << "case " << f;
        EXPECT_NEAR(length, 1, 1e-15) << "case " << f;
    }
}

// A frame with a single non-finite entry is replaced whole, by the nearest frame that was finite
// at the start. With frames 1, 2 and 3 bad, frame 2 is two away from both 0 and 4 and takes the
// earlier, frame 0.
TEST(RepairRows, CopyTheNearestFiniteFrame)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<int> bad;     // frames given a non-finite entry
        std::vector<int> source;  // per frame, whose rows it ends with (-1: left as it was)
    };
    const int32_t F = 5;
    const Case cases[] = {
        {{}, {0, 1, 2, 3, 4}},
        {{0}, {1, 1, 2, 3, 4}},
        {{4}, {0, 1, 2, 3, 3}},
        {{2}, {0, 1, 1, 3, 4}},     // equally near: the earlier
        {{1, 2, 3}, {0, 0, 0, 4, 4}},
        {{0, 1, 3}, {2, 2, 2, 2, 4}},
        {{0, 1, 2, 3, 4}, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<double> rows(6 * F);
        // Within a frame the offsets 3r + col run from 0 to 5, below the step of 10 between
        // frames, so each value tells which frame, row and column it came from.
        for (int32_t f = 0; f < F; ++f)
            for (int r = 0; r < 2; ++r)
                for (int col = 0; col < 3; ++col) rows[2 * f + r + 2 * F * col] = 10 * f + 3 * r + col;
        // The bad entry moves with i through both rows and all three columns, alternating NaN and
        // infinity. For {1, 2, 3} these are row 0 column 0, row 1 column 1 and row 0 column 2.
        for (size_t i = 0; i < c.bad.size(); ++i) rows[2 * c.bad[i] + (i % 2) + 2 * F * (i % 3)] = i % 2 ? inf : nan;
        const std::vector<double> before = rows;
        const int32_t repaired = repairRows(rows.data(), F);
        // The count returned is the number of frames replaced. With no finite frame to copy from
        // it is 0 and the rows stay as they were.
        EXPECT_EQ(repaired, c.source[0] < 0 ? 0 : int32_t(c.bad.size()));
        for (int32_t f = 0; f < F; ++f)
            for (int r = 0; r < 2; ++r)
                for (int col = 0; col < 3; ++col) {
                    const size_t at = 2 * f + r + 2 * F * col;
                    if (c.source[f] < 0) {
                        // NaN never compares equal to itself, so the two NaN patterns are compared
                        // first and the values only where there is a number.
                        EXPECT_TRUE(std::isnan(rows[at]) == std::isnan(before[at]) &&
                                    (std::isnan(rows[at]) || rows[at] == before[at]));
                    } else {
                        EXPECT_EQ(rows[at], 10 * c.source[f] + 3 * r + col) << "frame " << f;
                    }
                }
    }
}

// Unit quaternions of rotations by 0.08 t about a fixed axis, t = times[f];
// every third one negated (the same rotation).
std::vector<double> turningCamera(const std::vector<int>& times, double length)
{
    std::vector<double> Q(4 * times.size());
    const double axis[3] = {0.48, 0.6, 0.64};
    for (size_t f = 0; f < times.size(); ++f) {
        // half is half the rotation angle, as a quaternion needs, and the axis has unit length.
        // Frames 2, 5, 8 and so on change sign, so an order built on plain quaternion differences
        // would see jumps that the camera does not make.
        const double half = 0.04 * times[f], sign = f % 3 == 2 ? -1 : 1;
        Q[4 * f] = sign * length * std::cos(half);
        for (int k = 0; k < 3; ++k) Q[4 * f + 1 + k] = sign * length * std::sin(half) * axis[k];
    }
    return Q;
}

// Frames already in smooth order must keep it, and shuffled ones must be chained back into it,
// whatever the sign or common length of their quaternions.
TEST(SweepOrder, ChainsShuffledFramesAndKeepsASmoothOrder)
{
    const int32_t F = 12;
    std::vector<int> times(F);
    std::iota(times.begin(), times.end(), 0);
    std::vector<int32_t> order(F);
    for (double length : {1.0, 1e3}) {
        std::vector<double> Q = turningCamera(times, length);
        ASSERT_TRUE(sweepOrder(Q.data(), F, order.data()));
        for (int32_t f = 0; f < F; ++f) EXPECT_EQ(order[f], f);
    }
    // Frame 0 stays the first time, so the chain visits the times in order.
    std::vector<int> shuffled = times;
    std::mt19937 rng(11);
    // Leaving out the first element keeps time 0 at frame 0, where the chain begins. Starting in
    // the middle of the turn, it could not visit the times in ascending order.
    std::shuffle(shuffled.begin() + 1, shuffled.end(), rng);
    std::vector<double> Q = turningCamera(shuffled, 2.0);
    ASSERT_TRUE(sweepOrder(Q.data(), F, order.data()));
    // order[i] is the frame to visit at position i, and shuffled turns that frame into its time.
    // With times {0, 2, 1} the order would be {0, 2, 1}.
    for (int32_t i = 0; i < F; ++i) EXPECT_EQ(shuffled[order[i]], i) << "position " << i;

    std::vector<double> one = {0.5, 0.5, 0.5, 0.5};
    // Starts at -1 so that the check below fails if nothing is written for a single frame.
    int32_t single = -1;
    ASSERT_TRUE(sweepOrder(one.data(), 1, &single));
    EXPECT_EQ(single, 0);
}

// The centred tracks are cameras times K + 1 shapes, so their rank is at most 3(K + 1). That low
// rank is what allows the missing entries to be recovered from the observed ones.
TEST(CompleteTracks, RefillsKnockedOutEntriesOfLowRankTracks)
{
    // Tall tracks (2F > P) and wide ones (P > 2F), whose SVDs differ.
    struct Case {
        int32_t P, F, K;
        double missing;  // fraction of points knocked out per frame
    };
    // With F = 30 there are 60 rows, so 24 points make the matrix tall and 80 make it wide. The
    // first case has nothing missing and must return its input unchanged.
    for (const Case& c : {Case{24, 30, 0, 0.0}, Case{24, 30, 0, 0.2}, Case{24, 30, 1, 0.15}, Case{80, 30, 1, 0.15}}) {
        const int32_t P = c.P, F = c.F;
        const auto t = makeTracks(P, F, c.K, 21 + c.K);
        std::vector<double> W(2 * P * F), truth(2 * P * F), shifts(2 * F);
        std::vector<uint8_t> observed(P * F, 1);
        std::mt19937 rng(5);
        std::normal_distribution<double> gauss(0.0, 1.0);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        for (double& s : shifts) s = 2 * gauss(rng);
        for (int32_t f = 0; f < F; ++f)
            for (int32_t p = 0; p < P; ++p) {
                // One draw decides for the whole point, so both of its image coordinates go
                // missing together and observed needs one flag per point and frame.
                const bool knocked = uniform(rng) < c.missing;
                observed[P * f + p] = knocked ? 0 : 1;
                for (int r = 0; r < 2; ++r) {
                    const size_t at = 2 * (size_t(P) * f + p) + r;
                    truth[at] = t.centred[at] + shifts[2 * f + r];
                    W[at] = knocked ? std::numeric_limits<double>::quiet_NaN() : truth[at];
                }
            }
        std::vector<double> filled(2 * P * F), translations(2 * F);
        // The rank passed is 3 for K = 0 and 6 for K = 1, matching the tracks that were generated.
        ASSERT_TRUE(completeTracks(W.data(), observed.data(), P, F, 3 * (c.K + 1), 200, filled.data(),
                                   translations.data()));
        for (size_t i = 0; i < W.size(); ++i) {
            if (!std::isnan(W[i])) {
                // Observed entries must come back exactly, not as the low-rank approximation of
                // them. The refilled ones are held to 1e-5.
                EXPECT_EQ(filled[i], W[i]);
            } else {
                EXPECT_NEAR(filled[i], truth[i], 1e-5) << "K " << c.K << " entry " << i;
            }
        }
        // The shapes are centred: the translations are the shifts.
        for (int32_t i = 0; i < 2 * F; ++i) EXPECT_NEAR(translations[i], shifts[i], 1e-6) << "K " << c.K;
    }
}

TEST(InitialBasis, MeanShapeAndModeReproduceTracksOfOneCamera)
{
    // Every frame seen by one camera, the shape S0 + c_f S1: the mean shape's
    // residual back-projects to (c_f - mean c) R'R S1, exactly one mode, so
    // the mean and that mode (its coefficients (c_f - mean c) / std c up to
    // sign) give back every frame, and a second mode is zero.
    const int32_t P = 7, F = 9;
    auto t = makeTracks(P, F, 1, 8, 1.0);
    // Gives every frame the rotation of frame 0. The projections made by makeTracks no longer
    // belong to these cameras, so the camera rows and the centred tracks are both formed again
    // below.
    for (int32_t f = 1; f < F; ++f) std::copy(t.Q.begin(), t.Q.begin() + 4, t.Q.begin() + 4 * f);
    cameraRowsFromQuaternions(t.Q.data(), F, t.cameraRows.data());
    std::vector<double> shapes(3 * P * F);
    for (int32_t f = 0; f < F; ++f)
        for (int32_t j = 0; j < 3 * P; ++j) shapes[3 * P * f + j] = t.basis[j] + t.coefficients[f] * t.basis[3 * P + j];
    std::vector<double> centred(2 * P * F);
    projectShapes(t.cameraRows.data(), shapes.data(), P, F, centred.data());

    std::vector<double> meanShape(3 * P), basis(3 * P * 3);
    ASSERT_TRUE(rigidMeanShape(t.cameraRows.data(), centred.data(), P, F, meanShape.data(), nullptr));
    // The depth is not determined: the mean shape lies in the image plane.
    const double* r1 = t.cameraRows.data();
    const double* r2 = t.cameraRows.data() + F;
    // The cross product of frame 0's two camera rows is its viewing direction. In the stacked
    // layout the y and z columns start at 2F and 4F, which gives the offsets used here.
    const double view[3] = {r1[F * 2] * r2[F * 4] - r1[F * 4] * r2[F * 2], r1[F * 4] * r2[0] - r1[0] * r2[F * 4],
                            r1[0] * r2[F * 2] - r1[F * 2] * r2[0]};
    for (int32_t p = 0; p < P; ++p)
        EXPECT_NEAR(view[0] * meanShape[3 * p] + view[1] * meanShape[3 * p + 1] + view[2] * meanShape[3 * p + 2], 0,
                    1e-13);
    double noiseVariance = -1;
    ASSERT_TRUE(initialBasis(centred.data(), t.cameraRows.data(), meanShape.data(), P, F, 2, basis.data(),
                             &noiseVariance));
    // The first shape of the basis is a plain copy of the mean shape; the modes follow it at 3P
    // and 6P.
    for (int32_t j = 0; j < 3 * P; ++j) EXPECT_EQ(basis[j], meanShape[j]);
    double mean = 0, spread = 0;
    for (int32_t f = 0; f < F; ++f) mean += t.coefficients[f] / F;
    // The spread divides by F, not F - 1, because the mode is scaled for coefficients whose mean
    // square over the frames is 1.
    for (int32_t f = 0; f < F; ++f) spread += (t.coefficients[f] - mean) * (t.coefficients[f] - mean) / F;
    std::vector<double> rebuilt(3 * P * F), seen(2 * P * F), meanSeen(2 * P * F);
    double worst[2] = {0, 0}, squared = 0;
    // The sign of the mode is arbitrary, so every frame is rebuilt with both signs and one of them
    // must fit all frames.
    for (int sign = 0; sign < 2; ++sign) {
        for (int32_t f = 0; f < F; ++f) {
            const double z = (sign ? -1 : 1) * (t.coefficients[f] - mean) / std::sqrt(spread);
            for (int32_t j = 0; j < 3 * P; ++j) {
                rebuilt[3 * P * f + j] = basis[j] + z * basis[3 * P + j];
                // Fills shapes with the mean shape in each frame, for the noise variance check
                // further down.
                shapes[3 * P * f + j] = meanShape[j];
            }
        }
        projectShapes(t.cameraRows.data(), rebuilt.data(), P, F, seen.data());
        for (size_t i = 0; i < seen.size(); ++i) worst[sign] = std::max(worst[sign], std::fabs(seen[i] - centred[i]));
    }
    EXPECT_LT(std::min(worst[0], worst[1]), 1e-12);
    for (int32_t j = 0; j < 3 * P; ++j) EXPECT_NEAR(basis[6 * P + j], 0, 1e-12);
    projectShapes(t.cameraRows.data(), shapes.data(), P, F, meanSeen.data());
    for (size_t i = 0; i < meanSeen.size(); ++i) squared += (meanSeen[i] - centred[i]) * (meanSeen[i] - centred[i]);
    // The noise variance is the mean square of what the mean shape alone leaves over, taken over
    // all 2PF coordinates; the modes do not reduce it. The lower bound after it keeps the
    // comparison from passing with a residual near zero.
    EXPECT_NEAR(noiseVariance, squared / (2 * P * F), 1e-14);
    EXPECT_GT(noiseVariance, 1e-3);
}

// Asks for more modes than the frames can supply: two frames leave residuals that span at most two
// modes, so modes 3 and 4 have nothing to describe.
TEST(InitialBasis, ModesBeyondTheFramesStayZero)
{
    const int32_t P = 5, F = 2, K = 4;
    const auto t = makeTracks(P, F, 2, 9);
    // The basis starts at 7 throughout, so the zero modes have to be written and cannot pass by
    // being left alone.
    std::vector<double> meanShape(3 * P), basis(3 * P * (K + 1), 7.0);
    ASSERT_TRUE(rigidMeanShape(t.cameraRows.data(), t.centred.data(), P, F, meanShape.data(), nullptr));
    double noiseVariance = 0;
    ASSERT_TRUE(initialBasis(t.centred.data(), t.cameraRows.data(), meanShape.data(), P, F, K, basis.data(),
                             &noiseVariance));
    for (int32_t k = 0; k <= K; ++k) {
        double largest = 0;
        for (int32_t j = 0; j < 3 * P; ++j) largest = std::max(largest, std::fabs(basis[3 * P * k + j]));
        // k = 0 is the mean shape, and k = 1 and 2 are the modes that F = 2 frames allow. The rest
        // must be exactly zero, not just small.
        if (k <= F) {
            EXPECT_GT(largest, 0.0) << "mode " << k;
        } else {
            EXPECT_EQ(largest, 0.0) << "mode " << k;
        }
    }
}

}  // namespace
