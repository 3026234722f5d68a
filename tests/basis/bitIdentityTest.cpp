// The one-block storage against the dense n x n reference model: the same
// right-hand side, the same matrix on and off the block pattern, the same
// products and the same solve, bit for bit (NaN where the reference has NaN).
#include <gtest/gtest.h>

#include <ostream>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "basis/assembleNormalEquations.h"
#include "basis/blockSparseProduct.h"
#include "basis/solveBlockCG.h"
#include "basisTestData.h"
#include "denseReference.h"

namespace {

struct IdentityCase {
    const char* name;
    int32_t F, P, K;
    bool symmetric;
    bool nonFinite;  // a NaN measurement in one frame, an infinite rotation entry in another
};
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }


class BitIdentity : public ::testing::TestWithParam<IdentityCase> {};

bool sameBits(const double* a, const double* b, size_t count) { return std::memcmp(a, b, count * sizeof(double)) == 0; }

TEST_P(BitIdentity, OneBlockStorageMatchesDenseModel)
{
    const IdentityCase& c = GetParam();
    Problem problem = randomProblem(c.F, c.P, c.K, 1000 + c.P, c.symmetric);
    if (c.nonFinite) {
        problem.inputs[0].values[1] = std::numeric_limits<double>::quiet_NaN();
        problem.inputs[4].values[c.F - 1] = std::numeric_limits<double>::infinity();
    }
    auto in = importAll(problem);
    const int32_t n = 3 * c.P * (c.K + 1), order = 3 * (c.K + 1), B = 3 * c.P;

    RowMatrix T = newZeroMatrix(order, order);
    RowMatrix rhs = newZeroMatrix(1, n);
    ASSERT_EQ(assembleNormalEquations(in[0], in[1], in[2], in[3], in[4], c.F, c.P, c.K, T, rhs), 0u);
    RowMatrix A = newZeroMatrix(n, n);
    RowMatrix denseRhs = newZeroMatrix(1, n);
    denseAssemble(in[0], in[1], in[2], in[3], in[4], c.F, c.P, c.K, A, denseRhs);
    releaseImports(in);

    EXPECT_TRUE(sameBits(rhs[0], denseRhs[0], n));
    // Every pattern entry of every point equals T's entry; the rest stays 0.0.
    long mismatches = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t col = 0; col < n; ++col) {
            const bool onPattern = (i % B) / 3 == (col % B) / 3;
            const double expected = onPattern ? T[3 * (i / B) + i % 3][3 * (col / B) + col % 3] : 0.0;
            if (std::memcmp(&A[i][col], &expected, sizeof(double)) != 0) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    if (!c.symmetric) {
        bool asymmetric = false;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t col = 0; col < n; ++col) asymmetric |= A[i][col] != A[col][i];
        EXPECT_TRUE(asymmetric);
    }

    // Whatever the dense storage holds off the pattern is never read.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t col = 0; col < n; ++col)
            if ((i % B) / 3 != (col % B) / 3) A[i][col] = std::numeric_limits<double>::quiet_NaN();

    std::mt19937 engine(c.P);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> v(n), got(n), expected(n);
    for (double& e : v) e = uniform(engine);
    multiplyBlockSparse(n, c.K, T, v.data(), got.data());
    denseProduct(n, c.K, A, v.data(), expected.data());
    EXPECT_TRUE(sameBits(got.data(), expected.data(), n));

    // The same start (random mean-shape block, zero modes) for both solvers,
    // run to the end and stopped early.
    for (int32_t limit : {1000, 3}) {
        RowMatrix x = newZeroMatrix(1, n);
        RowMatrix xDense = newZeroMatrix(1, n);
        for (int32_t i = 0; i < B; ++i) x[0][i] = xDense[0][i] = (uniform(engine) + 1.0) / 2.0;
        const double result = solveBlockCG(n, T, rhs, limit, 1e-9, c.K, x);
        const double denseResult = denseSolve(n, A, denseRhs, limit, 1e-9, c.K, xDense);
        EXPECT_TRUE(sameBits(&result, &denseResult, 1)) << limit << ": " << result << " vs " << denseResult;
        EXPECT_TRUE(sameBits(x[0], xDense[0], n)) << limit;
        EXPECT_EQ(std::isnan(result), c.nonFinite);
        releaseMatrix(x);
        releaseMatrix(xDense);
    }
    releaseMatrix(T);
    releaseMatrix(rhs);
    releaseMatrix(A);
    releaseMatrix(denseRhs);
}

INSTANTIATE_TEST_SUITE_P(Problems, BitIdentity,
    ::testing::Values(
        IdentityCase{"onePointMeanOnly", 3, 1, 0, true, false},
        IdentityCase{"fourPointsThreeModes", 6, 4, 3, true, false},
        IdentityCase{"nonSymmetricMoments", 5, 7, 2, false, false},
        IdentityCase{"chunksAndRemainder", 4, 70, 1, true, false},
        IdentityCase{"nonFiniteInputs", 6, 5, 1, true, true},
        IdentityCase{"manyModes", 8, 9, 6, true, false},
        IdentityCase{"modesBeyondOneSlice", 12, 10, 9, true, false},
        IdentityCase{"wholeGroupsOnly", 6, 24, 5, true, false},
        IdentityCase{"groupRemainderBeyondOneSlice", 20, 14, 17, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
