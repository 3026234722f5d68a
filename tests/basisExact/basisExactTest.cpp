// The exact basis solve over flat arrays against the least-squares problem
// built densely from the projection model: well determined, with depth left
// undetermined by a camera that never turns, and with depth only weakly
// determined; its spectrum against the dense normal matrix's; and the same
// bits on every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basisExact/basisExactAll.h"
#include "tests/basisExact/basisFixtures.h"
#include "tests/basisExact/denseBasis.h"

using basisFixtures::BasisProblem;
using basisFixtures::makeBasisProblem;

namespace {

struct Solution {
    std::vector<double> basis, spectrum;
};

Solution solve(const BasisProblem& s)
{
    Solution out{std::vector<double>(3 * size_t(s.P) * (size_t(s.K) + 1), -1.0),
                 std::vector<double>(3 * (size_t(s.K) + 1), -1.0)};
    EXPECT_TRUE(basisExactAll(s.u.data(), s.v.data(), s.means.data(), s.moments.data(), s.cameraRows.data(), s.F, s.P,
                              s.K, out.basis.data(), out.spectrum.data()));
    return out;
}

double maxAbs(const std::vector<double>& x)
{
    double m = 0.0;
    for (double v : x) m = std::max(m, std::fabs(v));
    return m;
}

void expectNear(const std::vector<double>& x, const std::vector<double>& reference, double relative)
{
    ASSERT_EQ(x.size(), reference.size());
    const double tolerance = relative * std::max(1.0, maxAbs(reference));
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], reference[i], tolerance) << "entry " << i;
}

// The camera's viewing direction, r1 x r2, of a static camera.
void depthDirection(const double rows[2][3], double d[3])
{
    d[0] = rows[0][1] * rows[1][2] - rows[0][2] * rows[1][1];
    d[1] = rows[0][2] * rows[1][0] - rows[0][0] * rows[1][2];
    d[2] = rows[0][0] * rows[1][1] - rows[0][1] * rows[1][0];
}

struct SizeCase {
    const char* name;
    int32_t F, P, K;
};

class BasisExactSizes : public ::testing::TestWithParam<SizeCase> {};

// Random cameras and noisy images: the unique least-squares minimiser, and
// the dense normal matrix's eigenvalues, each P times, as the spectrum.
TEST_P(BasisExactSizes, MatchesTheDenseLeastSquaresSolution)
{
    const SizeCase& c = GetParam();
    const BasisProblem s = makeBasisProblem(c.F, c.P, c.K, 11 + unsigned(c.K));
    const Solution x = solve(s);
    expectNear(x.basis, denseMinimumNormBasis(s), 1e-9);

    EXPECT_TRUE(std::is_sorted(x.spectrum.begin(), x.spectrum.end()));
    std::vector<double> repeated;
    for (double lambda : x.spectrum) repeated.insert(repeated.end(), size_t(c.P), lambda);
    std::sort(repeated.begin(), repeated.end());
    expectNear(repeated, denseNormalSpectrum(s), 1e-11);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BasisExactSizes,
                         ::testing::Values(SizeCase{"twoModes", 8, 4, 2}, SizeCase{"noModes", 5, 3, 0},
                                           SizeCase{"oneMode", 12, 2, 1}, SizeCase{"onePoint", 10, 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// One camera for every frame: the depth of every block is undetermined. Its
// components come out zero, the rest is the dense minimum-norm solution,
// and the spectrum holds K + 1 zeros (up to rounding).
TEST(BasisExact, StaticCameraLeavesDepthZeroAndMatchesThePseudoInverse)
{
    const double rows[2][3] = {{0.6, 0.0, 0.8}, {0.48, 0.6, -0.36}};
    const int32_t F = 9, P = 5, K = 2;
    const BasisProblem s = makeBasisProblem(F, P, K, 21, 0.05, rows);
    const Solution x = solve(s);
    expectNear(x.basis, denseMinimumNormBasis(s), 1e-9);

    double d[3];
    depthDirection(rows, d);
    const double scale = maxAbs(x.basis);
    for (int32_t k = 0; k <= K; ++k) {
        for (int32_t p = 0; p < P; ++p) {
            const double* h = &x.basis[size_t(k) * 3 * P + 3 * size_t(p)];
            EXPECT_LE(std::fabs(d[0] * h[0] + d[1] * h[1] + d[2] * h[2]), 1e-12 * scale) << "block " << k << ", point " << p;
        }
    }
    const double largest = x.spectrum.back();
    for (int32_t i = 0; i <= K; ++i) EXPECT_LE(std::fabs(x.spectrum[i]), 1e-13 * largest) << "eigenvalue " << i;
    EXPECT_GT(x.spectrum[K + 1], 1e-3 * largest);
}

// A camera that turns by up to a hundredth of a radian: depth is weakly but
// genuinely determined (eigenvalues far below the largest), so it is
// kept, and exact images give back the depth of the basis they came from.
TEST(BasisExact, KeepsWeaklyDeterminedDepth)
{
    const int32_t F = 12, P = 3, K = 1;
    BasisProblem s = makeBasisProblem(F, P, K, 31, 0.0);
    const double angle = 1e-2;
    for (int32_t f = 0; f < F; ++f) {
        // Rotation about the first image axis by angle * f / F, with the rows updated in place.
        const double t = angle * f / (F - 1);
        const double rows[2][3] = {{1.0, 0.0, 0.0}, {0.0, std::cos(t), std::sin(t)}};
        for (int c = 0; c < 3; ++c) {
            s.cameraRows[f + 2 * size_t(F) * c] = rows[0][c];
            s.cameraRows[F + f + 2 * size_t(F) * c] = rows[1][c];
        }
    }
    // Exact images of a basis with depth under these cameras.
    std::vector<double> H(3 * size_t(P) * (K + 1));
    for (size_t i = 0; i < H.size(); ++i) H[i] = std::sin(1.7 * double(i) + 0.3);
    for (int32_t f = 0; f < F; ++f) {
        const double mu = s.means[f];
        s.moments[f] = mu * mu;  // no uncertainty, so that the images are exact
        for (int32_t p = 0; p < P; ++p) {
            double shape[3];
            for (int c = 0; c < 3; ++c) shape[c] = H[3 * p + c] + mu * H[3 * P + 3 * p + c];
            const double* a = &s.cameraRows[f];
            s.u[f + size_t(F) * p] = a[0] * shape[0] + a[2 * F] * shape[1] + a[4 * F] * shape[2];
            const double* b = &s.cameraRows[F + f];
            s.v[f + size_t(F) * p] = b[0] * shape[0] + b[2 * F] * shape[1] + b[4 * F] * shape[2];
        }
    }
    const Solution x = solve(s);
    EXPECT_LT(x.spectrum[0], 1e-4 * x.spectrum.back());
    EXPECT_GT(x.spectrum[0], 1e-9 * x.spectrum.back());
    expectNear(x.basis, H, 1e-6);
}

// Nothing random, sums in a fixed order: the same bits on every call, even
// with other heap blocks in between.
TEST(BasisExact, RepeatedCallsAreBitIdentical)
{
    const double rows[2][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    for (const BasisProblem& s : {makeBasisProblem(20, 7, 3, 41), makeBasisProblem(20, 7, 3, 42, 0.05, rows)}) {
        const Solution first = solve(s);
        std::vector<double> other(12345, 1.0);
        const Solution second = solve(s);
        EXPECT_EQ(std::memcmp(first.basis.data(), second.basis.data(), first.basis.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(first.spectrum.data(), second.spectrum.data(), first.spectrum.size() * sizeof(double)), 0);
    }
}

// No frames: A is zero, every direction dropped, the basis zero.
TEST(BasisExact, NoFramesGiveZeros)
{
    const BasisProblem s = makeBasisProblem(0, 4, 2, 51);
    const Solution x = solve(s);
    EXPECT_EQ(x.basis, std::vector<double>(36, 0.0));
    EXPECT_EQ(x.spectrum, std::vector<double>(9, 0.0));
}

}  // namespace
