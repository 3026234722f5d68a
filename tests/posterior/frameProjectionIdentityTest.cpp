// The frame kernels (projection, information, prediction misfit) against
// their scalar reference, bit for bit: the lanes and shared loads they use
// must change no operation. Built once as the modules build them and once
// with the portable lanes that compilers without vector extensions get.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "posterior/frameProjection.h"
#include "tests/posterior/scalarFrameProjection.h"

namespace {

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct FrameCase {
    int32_t P;
    int32_t K;
    double missing;  // share of points left out
};

TEST(FrameProjectionIdentity, KernelsMatchTheScalarOrder)
{
    // Point counts around the kernels' strides (two entries a lane pair,
    // four running sums, eight entries held), mode counts around their
    // four dots a pass, with and without missing points.
    const FrameCase cases[] = {{1, 0, 0.0}, {1, 1, 0.0}, {2, 3, 0.0}, {3, 4, 0.3}, {4, 5, 0.0}, {5, 2, 0.5},
                               {7, 8, 0.2}, {8, 6, 0.0}, {9, 7, 0.1}, {41, 5, 0.1}, {64, 3, 0.0}, {97, 9, 0.25}};
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const FrameCase& c : cases) {
        const size_t P = size_t(c.P), K = size_t(c.K), entries = 2 * P;
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<double> w(entries), basis(3 * P * (K + 1)), camera(6), translation(2), mean(K);
            for (double& x : w) x = normal(random);
            for (size_t p = 0; p < P; ++p)
                if (uniform(random) < c.missing) w[2 * p + (trial % 2)] = nan;
            for (double& x : basis) x = normal(random);
            for (double& x : camera) x = normal(random);
            for (double& x : translation) x = normal(random);
            for (double& x : mean) x = normal(random);
            const double s2 = 0.5 + uniform(random);

            std::vector<double> projected(entries * K), residual(entries), expectedProjected(entries * K),
                expectedResidual(entries);
            const std::ptrdiff_t seen = projectFrame(w.data(), camera.data(), basis.data(), translation.data(), c.P,
                                                     c.K, projected.data(), residual.data());
            const std::ptrdiff_t expectedSeen =
                scalarFrame::projectFrame(w.data(), camera.data(), basis.data(), translation.data(), c.P, c.K,
                                          expectedProjected.data(), expectedResidual.data());
            ASSERT_EQ(seen, expectedSeen);
            ASSERT_TRUE(sameBits(projected, expectedProjected)) << "P " << P << " K " << K;
            ASSERT_TRUE(sameBits(residual, expectedResidual)) << "P " << P << " K " << K;

            std::vector<double> gram(K * K), information(K), expectedGram(K * K), expectedInformation(K);
            frameInformation(projected.data(), residual.data(), s2, c.P, c.K, gram.data(), information.data());
            scalarFrame::frameInformation(projected.data(), residual.data(), s2, c.P, c.K, expectedGram.data(),
                                          expectedInformation.data());
            ASSERT_TRUE(sameBits(gram, expectedGram)) << "P " << P << " K " << K;
            ASSERT_TRUE(sameBits(information, expectedInformation)) << "P " << P << " K " << K;

            // The depth prior's information: the same dots over P entries.
            std::vector<double> depthProjected(P * K), depthResidual(P);
            projectDepth(camera.data(), basis.data(), c.P, c.K, depthProjected.data(), depthResidual.data());
            depthInformation(depthProjected.data(), depthResidual.data(), c.P, c.K, gram.data(), information.data());
            scalarFrame::depthInformation(depthProjected.data(), depthResidual.data(), c.P, c.K, expectedGram.data(),
                                          expectedInformation.data());
            ASSERT_TRUE(sameBits(gram, expectedGram)) << "depth, P " << P << " K " << K;
            ASSERT_TRUE(sameBits(information, expectedInformation)) << "depth, P " << P << " K " << K;

            // r - M mu: in place, and into another array with r kept.
            std::vector<double> difference(entries);
            const double misfit =
                predictionMisfit(projected.data(), residual.data(), mean.data(), c.P, c.K, difference.data());
            ASSERT_TRUE(sameBits(residual, expectedResidual));
            const double squares = subtractPrediction(projected.data(), residual.data(), mean.data(), c.P, c.K);
            const double expectedSquares =
                scalarFrame::subtractPrediction(expectedProjected.data(), expectedResidual.data(), mean.data(), c.P,
                                                c.K);
            ASSERT_TRUE(sameBits(squares, expectedSquares)) << "P " << P << " K " << K;
            ASSERT_TRUE(sameBits(misfit, expectedSquares)) << "P " << P << " K " << K;
            ASSERT_TRUE(sameBits(residual, expectedResidual)) << "P " << P << " K " << K;
            ASSERT_TRUE(sameBits(difference, expectedResidual)) << "P " << P << " K " << K;
        }
    }
}

}  // namespace
