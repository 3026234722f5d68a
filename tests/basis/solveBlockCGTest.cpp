// The conjugate-gradient solver's stopping rules, recomputation period and
// curvature guard, on systems given directly by their point block T.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "basis/blockSparseProduct.h"
#include "basis/solveBlockCG.h"
#include "host/standin/standinRuntime.h"

namespace {

// A system A x = b through its point block T, with its own b and start x.
struct System {
    int32_t n, K;
    RowMatrix T, b, x;
};

System makeSystem(int32_t P, int32_t K, const std::vector<double>& block, const std::vector<double>& rhs,
                  const std::vector<double>& start)
{
    const int32_t order = 3 * (K + 1), n = 3 * P * (K + 1);
    System s{n, K, newZeroMatrix(order, order), newZeroMatrix(1, n), newZeroMatrix(1, n)};
    std::copy(block.begin(), block.end(), s.T[0]);
    std::copy(rhs.begin(), rhs.end(), s.b[0]);
    std::copy(start.begin(), start.end(), s.x[0]);
    return s;
}

void release(System& s)
{
    releaseMatrix(s.T);
    releaseMatrix(s.b);
    releaseMatrix(s.x);
}

// ||b - A x||^2 summed in index order.
double residualNorm(const System& s)
{
    std::vector<double> ax(s.n);
    multiplyBlockSparse(s.n, s.K, s.T, s.x[0], ax.data());
    double sum = 0.0;
    for (int32_t i = 0; i < s.n; ++i) sum += (s.b[0][i] - ax[i]) * (s.b[0][i] - ax[i]);
    return sum;
}

// A random well-conditioned symmetric positive definite block M M' + I, with
// random b and x for P points.
System randomSystem(int32_t P, int32_t K, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const int32_t order = 3 * (K + 1), n = 3 * P * (K + 1);
    std::vector<double> M(order * order), T(order * order), b(n), x(n);
    for (double& e : M) e = uniform(engine);
    for (int32_t i = 0; i < order; ++i)
        for (int32_t j = 0; j < order; ++j) {
            double v = i == j ? 0.1 * (i + 1) : 0.0;
            for (int32_t k = 0; k < order; ++k) v += M[i * order + k] * M[j * order + k];
            T[i * order + j] = v;
        }
    for (double& e : b) e = uniform(engine);
    for (double& e : x) e = uniform(engine);
    return makeSystem(P, K, T, b, x);
}

TEST(SolveBlockCG, NoUnknownsGivesZero)
{
    System s = makeSystem(0, 0, std::vector<double>(9, 1.0), {}, {});
    EXPECT_EQ(solveBlockCG(0, s.T, s.b, 1000, 1e-9, 0, s.x), 0.0);
    release(s);
}

TEST(SolveBlockCG, ExactStartStopsAtOnceAndKeepsX)
{
    // T = [2 1 0; 1 3 0; 0 0 1], two points, b = A x in exact arithmetic.
    const std::vector<double> x0 = {1, 2, 3, -1, 0.5, 4};
    System s = makeSystem(2, 0, {2, 1, 0, 1, 3, 0, 0, 0, 1}, {4, 7, 3, -1.5, 0.5, 4}, x0);
    EXPECT_EQ(solveBlockCG(s.n, s.T, s.b, 1000, 1e-9, 0, s.x), 0.0);
    EXPECT_EQ(std::vector<double>(s.x[0], s.x[0] + 6), x0);
    release(s);
}

struct NoIterationCase {
    const char* name;
    int32_t limit;
    double tolerance;
};
void PrintTo(const NoIterationCase& c, std::ostream* os) { *os << c.name; }


class NoIteration : public ::testing::TestWithParam<NoIterationCase> {};

TEST_P(NoIteration, ReturnsStartResidualWithXUntouched)
{
    System s = randomSystem(3, 1, 7);
    const std::vector<double> x0(s.x[0], s.x[0] + s.n);
    const double start = residualNorm(s);
    EXPECT_EQ(solveBlockCG(s.n, s.T, s.b, GetParam().limit, GetParam().tolerance, s.K, s.x), start);
    EXPECT_EQ(std::vector<double>(s.x[0], s.x[0] + s.n), x0);
    release(s);
}

INSTANTIATE_TEST_SUITE_P(Stops, NoIteration,
    ::testing::Values(NoIterationCase{"limitZero", 0, 1e-9}, NoIterationCase{"limitNegative", -5, 1e-9},
                      NoIterationCase{"toleranceOne", 1000, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The residual is recomputed from x in iterations 0, I, 2I, ... with
// I = floor(sqrt(n)); the value returned after the last iteration equals the
// freshly computed ||b - A x||^2 exactly when that iteration recomputed it.
struct PeriodCase {
    const char* name;
    int32_t P, K, limit;
    bool lastRecomputes;
};
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }


class RecomputationPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(RecomputationPeriod, LastIterationDecidesWhichResidualIsReturned)
{
    const PeriodCase& c = GetParam();
    System s = randomSystem(c.P, c.K, 21);
    const double result = solveBlockCG(s.n, s.T, s.b, c.limit, 1e-30, s.K, s.x);
    if (c.lastRecomputes) {
        EXPECT_EQ(result, residualNorm(s));
    } else {
        EXPECT_NE(result, residualNorm(s));
    }
    EXPECT_GT(result, 0.0);  // the limit, not the tolerance, ended the solve
    release(s);
}

INSTANTIATE_TEST_SUITE_P(Periods, RecomputationPeriod,
    ::testing::Values(
        PeriodCase{"n3Limit1", 1, 0, 1, true},      // I = 1: every iteration recomputes
        PeriodCase{"n3Limit2", 1, 0, 2, true},
        PeriodCase{"n48Limit1", 4, 3, 1, true},     // I = 6: iterations 0, 6, 12, ...
        PeriodCase{"n48Limit6", 4, 3, 6, false},
        PeriodCase{"n48Limit7", 4, 3, 7, true},
        PeriodCase{"n48Limit8", 4, 3, 8, false},
        PeriodCase{"n300Limit18", 25, 3, 18, true}, // I = 17
        PeriodCase{"n300Limit17", 25, 3, 17, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SolveBlockCG, ConvergesOnPositiveDefiniteSystem)
{
    System s = randomSystem(5, 2, 3);
    const double start = residualNorm(s);
    const double result = solveBlockCG(s.n, s.T, s.b, 1000, 1e-9, s.K, s.x);
    EXPECT_LE(result, 1e-18 * start);
    EXPECT_LT(residualNorm(s), 1e-12 * start);
    release(s);
}

// A curvature d.(A d) that is zero or negative stops the solve with the
// current iterate, instead of stepping to infinity.
struct CurvatureCase {
    const char* name;
    std::vector<double> block, b;
};
void PrintTo(const CurvatureCase& c, std::ostream* os) { *os << c.name; }


class Curvature : public ::testing::TestWithParam<CurvatureCase> {};

TEST_P(Curvature, NonPositiveCurvatureKeepsIterate)
{
    System s = makeSystem(1, 0, GetParam().block, GetParam().b, {0, 0, 0});
    EXPECT_EQ(solveBlockCG(s.n, s.T, s.b, 1000, 1e-9, 0, s.x), 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.x[0][i], 0.0);
    release(s);
}

INSTANTIATE_TEST_SUITE_P(Guard, Curvature,
    ::testing::Values(CurvatureCase{"zero", {1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 1}},
                      CurvatureCase{"negative", {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SolveBlockCG, MissingWorkingVectorIsReportedWithXUntouched)
{
    System s = randomSystem(2, 1, 4);
    const std::vector<double> x0(s.x[0], s.x[0] + s.n);
    const long blocks = standin::liveBlocks();
    for (long k = 0; k < 6; ++k) {
        standin::resetAllocations();
        standin::failAllocation(k);
        EXPECT_EQ(solveBlockCG(s.n, s.T, s.b, 1000, 1e-9, s.K, s.x), -1.0) << k;
        EXPECT_EQ(standin::liveBlocks(), blocks) << k;
    }
    standin::resetAllocations();
    EXPECT_EQ(std::vector<double>(s.x[0], s.x[0] + s.n), x0);
    release(s);
}

}  // namespace
