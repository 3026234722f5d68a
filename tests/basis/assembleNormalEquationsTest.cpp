// The normal equations of small problems against hand-worked values and
// against D'D and D'w of the least-squares problem built row by row.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cmath>
#include <vector>

#include "basis/assembleNormalEquations.h"
#include "basisTestData.h"

namespace {

// The n x n system matrix (row-major) that the point block T stands for.
std::vector<double> expandBlock(RowMatrix T, int32_t P, int32_t K)
{
    // B counts the unknowns of one block: block 0 holds the mean coordinates, blocks 1..K the
    // modes. Unknown (j, p, r) has index j * B + 3 * p + r; P = 2, K = 1 gives B = 6, n = 12 and
    // 144 entries.
    const size_t B = 3 * size_t(P), n = B * (K + 1);
    std::vector<double> A(n * n, 0.0);
    // T is copied once for each point p, at positions where row and column belong to the same
    // point. Entries between different points are not written and stay zero, because no
    // observation involves two points.
    for (int32_t j = 0; j <= K; ++j)
        for (int32_t k = 0; k <= K; ++k)
            for (int32_t p = 0; p < P; ++p)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        A[(j * B + 3 * p + r) * n + k * B + 3 * p + c] = T[3 * j + r][3 * k + c];
    return A;
}

// A is the full n x n matrix in row-major order, b the n right-hand sides. Both are copies, so
// they outlive the matrices they were read from.
struct Assembled {
    std::vector<double> A, b;
};

Assembled assemble(const Problem& problem)
{
    auto in = importAll(problem);
    const int32_t n = 3 * problem.P * (problem.K + 1);
    // T has 3(K + 1) rows whatever P is, while rhs has one entry per unknown.
    RowMatrix T = newZeroMatrix(3 * (problem.K + 1), 3 * (problem.K + 1));
    RowMatrix rhs = newZeroMatrix(1, n);
    // EXPECT rather than ASSERT: this function returns a value, which ASSERT does not allow, and
    // going on after a failure still reaches the releases below.
    EXPECT_EQ(assembleNormalEquations(in[0], in[1], in[2], in[3], in[4], problem.F, problem.P, problem.K, T, rhs),
              0u);
    // Must come before the releases, since both vectors are filled from T and rhs.
    Assembled out{expandBlock(T, problem.P, problem.K), std::vector<double>(rhs[0], rhs[0] + n)};
    releaseMatrix(T);
    releaseMatrix(rhs);
    releaseImports(in);
    return out;
}

// One frame, one point, rotation rows (1,0,0) and (0,1,0), u = 2, v = 3.
Problem onePoint(int32_t K, double mean, double moment, bool zeroRotation = false)
{
    // For K = 0 inputs 2 and 3 have no elements, so mean and moment have no effect.
    Problem p{1, 1, K, {}};
    p.inputs[0] = makeInput(1, 1, [](size_t, size_t) { return 2.0; });
    p.inputs[1] = makeInput(1, 1, [](size_t, size_t) { return 3.0; });
    p.inputs[2] = makeInput(K, 1, [&](size_t, size_t) { return mean; });
    p.inputs[3] = makeInput(K, K, [&](size_t, size_t) { return moment; });
    // The third coordinate is not observed by either row, so every third row and column of the
    // expected matrix is zero.
    p.inputs[4] = makeInput(2, 3, [&](size_t r, size_t c) { return !zeroRotation && r == c ? 1.0 : 0.0; });
    return p;
}

struct WorkedCase {
    const char* name;
    Problem problem;
    std::vector<double> A, b;
};
// Found by GoogleTest through the type's namespace, so a failing case is shown by name and not as
// raw bytes.
void PrintTo(const WorkedCase& c, std::ostream* os) { *os << c.name; }


class WorkedExample : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedExample, MatchesHandValues)
{
    const WorkedCase& c = GetParam();
    const Assembled got = assemble(c.problem);
    // Exact comparison holds because 0.5, 2.25, 2, 3 and their products here have exact binary
    // representations.
    EXPECT_EQ(got.A, c.A);
    EXPECT_EQ(got.b, c.b);
}

std::vector<double> diagonal(std::vector<double> d)
{
    std::vector<double> A(d.size() * d.size(), 0.0);
    for (size_t i = 0; i < d.size(); ++i) A[i * d.size() + i] = d[i];
    return A;
}

// s deliberately differs from m * m = 0.25, so a mode block built from the squared mean instead of
// the given moment would fail.
const double m = 0.5, s = 2.25;
// In oneMode the matrix is [1 m; m s] with each entry multiplied by diag(1, 1, 0), and b is (2, 3,
// 0) followed by m times it, (1, 1.5, 0). In noFrames n = 3 * 2 * 2 = 12, hence 144 and 12 zeros.
INSTANTIATE_TEST_SUITE_P(OneFrameOnePoint, WorkedExample,
    ::testing::Values(
        WorkedCase{"meanOnly", onePoint(0, 0, 0), diagonal({1, 1, 0}), {2, 3, 0}},
        WorkedCase{"oneMode", onePoint(1, m, s),
                   {1, 0, 0, m, 0, 0,  0, 1, 0, 0, m, 0,  0, 0, 0, 0, 0, 0,
                    m, 0, 0, s, 0, 0,  0, m, 0, 0, s, 0,  0, 0, 0, 0, 0, 0},
                   {2, 3, 0, m * 2, m * 3, 0}},
        WorkedCase{"zeroRotation", onePoint(1, m, s, true), std::vector<double>(36, 0.0), std::vector<double>(6, 0.0)},
        WorkedCase{"noFrames", Problem{0, 2, 1, {makeInput(0, 2, [](size_t, size_t) { return 0.0; }),
                                                 makeInput(0, 2, [](size_t, size_t) { return 0.0; }),
                                                 makeInput(1, 0, [](size_t, size_t) { return 0.0; }),
                                                 makeInput(0, 1, [](size_t, size_t) { return 0.0; }),
                                                 makeInput(0, 3, [](size_t, size_t) { return 0.0; })}},
                   std::vector<double>(144, 0.0), std::vector<double>(12, 0.0)}),
    [](const auto& info) { return std::string(info.param.name); });

// With every moment block equal to the outer product of the means, the
// system is D'D x = D'w for the ordinary least-squares problem D x = w.
TEST(Assembly, EqualsLeastSquaresNormalEquationsForOuterProductMoments)
{
    // The unknowns number 9, 18 and 36. D need not have full rank, as the products are compared
    // and nothing is solved.
    for (const auto& [F, P, K] : std::vector<std::array<int32_t, 3>>{{4, 3, 0}, {5, 2, 2}, {3, 6, 1}}) {
        Problem problem = randomProblem(F, P, K, 11 + F);
        const auto& means = problem.inputs[2].values;
        auto& moments = problem.inputs[3].values;
        // Replaces the random moments, for which no matching D need exist. Row f * K + i of the
        // column-major F*K x K array belongs to frame f.
        for (int32_t f = 0; f < F; ++f)
            for (int32_t i = 0; i < K; ++i)
                for (int32_t j = 0; j < K; ++j)
                    moments[(f * K + i) + size_t(F) * K * j] = means[i + f * K] * means[j + f * K];

        const size_t B = 3 * size_t(P), n = B * (K + 1);
        std::vector<double> D, w;  // one row of D per frame, point and coordinate
        for (int32_t f = 0; f < F; ++f)
            for (int32_t p = 0; p < P; ++p)
                for (int coord = 0; coord < 2; ++coord) {
                    // A row has nonzeros only in point p's three columns of each block.
                    std::vector<double> row(n, 0.0);
                    const auto& cam = problem.inputs[4].values;
                    for (int32_t k = 0; k <= K; ++k) {
                        // The mean block has weight 1, mode k the weight of row k - 1 in
                        // coeffMeans.
                        const double z = k == 0 ? 1.0 : means[(k - 1) + f * K];
                        // The camera array holds all first rows, then all second rows: with F = 4,
                        // frame 1 and coord 1 read row 5.
                        for (int c = 0; c < 3; ++c)
                            row[k * B + 3 * p + c] = z * cam[(coord * F + f) + 2 * size_t(F) * c];
                    }
                    D.insert(D.end(), row.begin(), row.end());
                    w.push_back(problem.inputs[coord].values[f + size_t(F) * p]);
                }
        const size_t rows = w.size();
        const Assembled got = assemble(problem);
        // Entries of A that cancel to nearly zero still carry rounding from larger terms, so their
        // tolerance follows the largest entry.
        double scale = 0.0;
        for (double v : got.A) scale = std::max(scale, std::fabs(v));
        for (size_t i = 0; i < n; ++i) {
            double Dtw = 0.0;
            for (size_t q = 0; q < rows; ++q) Dtw += D[q * n + i] * w[q];
            EXPECT_NEAR(got.b[i], Dtw, 1e-12 * (1 + std::fabs(Dtw))) << i;
            for (size_t j = 0; j < n; ++j) {
                double DtD = 0.0;
                for (size_t q = 0; q < rows; ++q) DtD += D[q * n + i] * D[q * n + j];
                EXPECT_NEAR(got.A[i * n + j], DtD, 1e-12 * scale) << i << "," << j;
            }
        }
    }
}

TEST(Assembly, FailedWorkingMatrixIsReportedAndNothingIsAdded)
{
    const Problem problem = randomProblem(3, 4, 2, 5);
    auto in = importAll(problem);
    RowMatrix T = newZeroMatrix(9, 9);
    RowMatrix rhs = newZeroMatrix(1, 36);
    // Counted after the imports, T and rhs exist, so the comparison below sees only what the
    // assembly itself leaves behind.
    const long blocks = standin::liveBlocks();
    // Ten covers five working matrices of two blocks each.
    for (long k = 0; k < 10; ++k) {
        standin::resetAllocations();
        standin::failAllocation(k);
        EXPECT_GT(assembleNormalEquations(in[0], in[1], in[2], in[3], in[4], 3, 4, 2, T, rhs), 0u) << k;
        EXPECT_EQ(standin::liveBlocks(), blocks) << k;
    }
    standin::resetAllocations();
    // The rows of T are contiguous, so T[0] reaches all 81 entries. T is not cleared between the
    // ten calls, so one check at the end covers them all.
    for (int i = 0; i < 81; ++i) EXPECT_EQ(T[0][i], 0.0);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(rhs[0][i], 0.0);
    releaseMatrix(T);
    releaseMatrix(rhs);
    releaseImports(in);
}

}  // namespace
