// forwardSubstitution against Eigen's vector solve, which the smoother uses
// beyond forwardSubstitutionLimit: up to it the two must agree bit for bit.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "posterior/forwardSubstitution.h"

namespace {

// A lower factor (n x n) with a positive diagonal; the strict upper half is
// NaN, which no solve may read.
std::vector<double> randomLowerFactor(size_t n, std::mt19937_64& random)
{
    std::normal_distribution<double> normal;
    std::vector<double> lower(n * n);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i)
            lower[i + n * j] = i < j ? std::numeric_limits<double>::quiet_NaN()
                                     : i == j ? 0.5 + std::abs(normal(random)) : normal(random);
    return lower;
}

// count right-hand side values with zeros of both signs, which Eigen skips.
std::vector<double> randomRightHandSides(size_t count, std::mt19937_64& random)
{
    std::normal_distribution<double> normal;
    std::vector<double> b(count);
    for (double& x : b) {
        const int kind = int(random() % 4);
        x = kind == 0 ? 0.0 : kind == 1 ? -0.0 : normal(random);
    }
    return b;
}

TEST(ForwardSubstitution, MatchesEigenBitForBit)
{
    std::mt19937_64 random(7);
    for (int32_t K = 1; K <= forwardSubstitutionLimit; ++K) {
        const size_t n = size_t(K);
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<double> lower = randomLowerFactor(n, random);
            std::vector<double> x = randomRightHandSides(n, random);
            std::vector<double> expected = x;
            Eigen::Map<const Eigen::MatrixXd> L(lower.data(), K, K);
            Eigen::Map<Eigen::VectorXd> b(expected.data(), K);
            L.triangularView<Eigen::Lower>().solveInPlace(b);
            forwardSubstitution(lower.data(), K, x.data());
            ASSERT_EQ(0, std::memcmp(x.data(), expected.data(), n * sizeof(double))) << "K = " << K << ", trial " << trial;
        }
    }
}

// Several right-hand sides at once: every column as Eigen's vector solve
// of that column alone, for column counts below, at and above K.
TEST(ForwardSubstitution, ColumnsMatchEigenColumnByColumn)
{
    std::mt19937_64 random(11);
    for (int32_t K = 1; K <= forwardSubstitutionLimit; ++K) {
        const size_t n = size_t(K);
        for (int32_t columns : {1, K, K + 3}) {
            for (int trial = 0; trial < 50; ++trial) {
                const std::vector<double> lower = randomLowerFactor(n, random);
                std::vector<double> b = randomRightHandSides(n * size_t(columns), random);
                std::vector<double> expected = b;
                Eigen::Map<const Eigen::MatrixXd> L(lower.data(), K, K);
                for (int32_t c = 0; c < columns; ++c) {
                    Eigen::Map<Eigen::VectorXd> x(expected.data() + n * size_t(c), K);
                    L.triangularView<Eigen::Lower>().solveInPlace(x);
                }
                forwardSubstitutionColumns(lower.data(), K, b.data(), columns);
                ASSERT_EQ(0, std::memcmp(b.data(), expected.data(), b.size() * sizeof(double)))
                    << "K = " << K << ", " << columns << " columns, trial " << trial;
            }
        }
    }
}

}  // namespace
