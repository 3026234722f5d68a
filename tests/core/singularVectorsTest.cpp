// The start's singular vectors without an SVD of the whole matrix: the
// streamed triangular factor of a wide matrix, and the leading left
// singular vectors and values of wide, square and tall matrices, against
// matrices built from known singular values spread over twelve decades
// (which an SVD through A A' could not resolve) and known vectors.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "reconstructShape/core/numerics/numerics.h"
#include "tests/core/failingAllocations.h"

namespace {

// A = U0 diag(s) V0' (rows x columns, column-major), U0 and V0 random with
// orthonormal columns, s_k = 10^(-12 k / (r - 1)) for the r = min(rows,
// columns) values: a largest of 1, a smallest of 1e-12.
struct Graded {
    Eigen::MatrixXd A, U0;
    Eigen::VectorXd s;
};

Graded makeGraded(Eigen::Index rows, Eigen::Index columns, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const Eigen::Index r = std::min(rows, columns);
    Eigen::MatrixXd X(rows, r), Y(columns, r);
    for (Eigen::Index i = 0; i < X.size(); ++i) X(i) = gauss(rng);
    for (Eigen::Index i = 0; i < Y.size(); ++i) Y(i) = gauss(rng);
    Graded g;
    g.U0 = Eigen::HouseholderQR<Eigen::MatrixXd>(X).householderQ() * Eigen::MatrixXd::Identity(rows, r);
    const Eigen::MatrixXd V0 = Eigen::HouseholderQR<Eigen::MatrixXd>(Y).householderQ() * Eigen::MatrixXd::Identity(columns, r);
    g.s.resize(r);
    for (Eigen::Index k = 0; k < r; ++k) g.s(k) = r > 1 ? std::pow(10.0, -12.0 * double(k) / double(r - 1)) : 1.0;
    g.A = g.U0 * g.s.asDiagonal() * V0.transpose();
    return g;
}

TEST(TriangularFactor, IsUpperTriangularWithTheGramMatrixOfTheRows)
{
    // Blocks of max(4 rows, 256) columns: one block, several with a padded
    // last one, fewer columns than rows, no columns.
    struct Case {
        Eigen::Index rows, columns;
    };
    for (const Case& c : {Case{5, 40}, Case{6, 1000}, Case{80, 1000}, Case{10, 4}, Case{3, 0}}) {
        std::mt19937 rng(unsigned(c.rows + c.columns));
        std::normal_distribution<double> gauss(0.0, 1.0);
        Eigen::MatrixXd A(c.rows, c.columns);
        for (Eigen::Index i = 0; i < A.size(); ++i) A(i) = gauss(rng);
        Eigen::MatrixXd R = Eigen::MatrixXd::Constant(c.rows, c.rows, 7.0);
        ASSERT_TRUE(triangularFactor(A.data(), size_t(c.rows), size_t(c.columns), R.data()));
        for (Eigen::Index j = 0; j < c.rows; ++j)
            for (Eigen::Index i = j + 1; i < c.rows; ++i) EXPECT_EQ(R(i, j), 0.0) << c.rows << " x " << c.columns;
        const Eigen::MatrixXd gram = A * A.transpose();
        const double scale = std::max(A.squaredNorm(), 1.0);
        EXPECT_LT((R.transpose() * R - gram).cwiseAbs().maxCoeff(), 1e-14 * scale) << c.rows << " x " << c.columns;
    }
}

TEST(LeftSingularVectors, RecoverGradedValuesAndTheirVectorsForEveryShape)
{
    enum class Scratch { none, own, separate };
    struct Case {
        Eigen::Index rows, columns, count;
        Scratch scratch;
    };
    const Case cases[] = {
        {6, 1000, 6, Scratch::none},     // wide, blocks of 256 columns, the last padded
        {80, 1000, 3, Scratch::none},    // wide, blocks of 4 rows
        {12, 12, 12, Scratch::none},     // square
        {300, 9, 9, Scratch::none},      // tall, a copy allocated
        {300, 9, 4, Scratch::own},       // tall, A itself overwritten
        {300, 70, 2, Scratch::separate}, // tall, the caller's scratch
    };
    for (const Case& c : cases) {
        const Graded g = makeGraded(c.rows, c.columns, unsigned(c.rows * 7 + c.columns));
        Eigen::MatrixXd A = g.A;
        std::vector<double> scratch(c.scratch == Scratch::separate ? size_t(A.size()) : 0);
        double* work = c.scratch == Scratch::own ? A.data() : c.scratch == Scratch::separate ? scratch.data() : nullptr;
        const Eigen::Index r = std::min(c.rows, c.columns);
        Eigen::MatrixXd U(c.rows, c.count);
        Eigen::VectorXd values(r);
        ASSERT_TRUE(leftSingularVectors(A.data(), size_t(c.rows), size_t(c.columns), size_t(c.count), work, U.data(),
                                        values.data()));
        if (c.scratch != Scratch::own) {
            EXPECT_EQ(A, g.A) << "A changed, " << c.rows << " x " << c.columns;
        }
        // Weyl: each value within the rounding of A's entries, about eps
        // times the largest value; through A A' the smallest would be lost.
        for (Eigen::Index k = 0; k < r; ++k)
            EXPECT_NEAR(values(k), g.s(k), 1e-13) << c.rows << " x " << c.columns << " value " << k;
        // A vector moves by about eps over its gap to the next value, here
        // a fixed fraction of its own value.
        for (Eigen::Index k = 0; k < c.count; ++k) {
            const double sign = U.col(k).dot(g.U0.col(k)) < 0 ? -1.0 : 1.0;
            EXPECT_LT((sign * U.col(k) - g.U0.col(k)).norm(), 1e-12 / g.s(k))
                << c.rows << " x " << c.columns << " vector " << k;
        }
    }
}

TEST(LeftSingularVectors, ReportEveryAllocationFailure)
{
    for (const Eigen::Index rows : {Eigen::Index(4), Eigen::Index(40)}) {
        const Graded g = makeGraded(rows, 10, 3);
        Eigen::MatrixXd U(rows, 2);
        Eigen::VectorXd values(std::min<Eigen::Index>(rows, 10));
        long sites = 0;
        const auto problems = failEachAllocation(
            [&] {
                return leftSingularVectors(g.A.data(), size_t(rows), 10, 2, nullptr, U.data(), values.data());
            },
            &sites);
        EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
        EXPECT_GT(sites, 0);
    }
}

}  // namespace
