// basisSolve through the stand-in host: argument checks and their messages
// in order, the shapes of the result, the notices, and every allocation
// failing in turn with nothing left behind.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "basis/assembleNormalEquations.h"
#include "basis/solveBlockCG.h"
#include "basisTestData.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

// Messages about too many arguments come without an identifier, so the cases that use these two
// texts expect an empty one.
const char* const outputsMessage =
    "Run-time Error: File: basissolve Line: 1 Column: 1 The function \"basissolve\" was called with more than "
    "the declared number of outputs (1).";
const char* const inputsMessage =
    "Run-time Error: File: basissolve Line: 1 Column: 1 The function \"basissolve\" was called with more than "
    "the declared number of inputs (5).";

// Host arrays for a call, destroyed with the fixture.
class Flow : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::takePrinted();
        standin::resetAllocations();
        // A baseline rather than an assumed zero: TearDown compares against it, so arrays that
        // were alive before the test do not count as leaks.
        arraysBefore = standin::liveArrays();
    }
    // Holds the leak check for each test of the fixture. The inputs go first, because the array
    // count can only return to its baseline once they are gone; an output that a test did not
    // destroy shows up here too.
    void TearDown() override
    {
        for (mxArray* a : owned) standin::destroyArray(a);
        // Allocations are numbered from 0, so -1 matches none of them and a failure point set by
        // one test does not reach the next.
        standin::failAllocation(-1);
        EXPECT_EQ(standin::liveBlocks(), 0);
        EXPECT_EQ(standin::liveArrays(), arraysBefore);
    }
    // Takes ownership: the array lives until TearDown, so it can be passed to several calls and
    // must not be destroyed by the test.
    const mxArray* keep(mxArray* a)
    {
        owned.push_back(a);
        return a;
    }
    // Builds new host arrays on each call, in the order of p.inputs, which is the argument order
    // of the function under test.
    std::vector<const mxArray*> arrays(const Problem& p)
    {
        std::vector<const mxArray*> in;
        for (const HostInput& input : p.inputs) in.push_back(keep(hostArray(input)));
        return in;
    }
    // Calls made through here also get the check that nothing was written past the output slots.
    // The inputs stay with the fixture, while the caller releases the outputs with destroy.
    standin::CallResult run(int nlhs, const std::vector<const mxArray*>& in)
    {
        standin::CallResult result = standin::call(mexFunction, nlhs, in);
        results.push_back(result);
        EXPECT_FALSE(result.wroteBeyondOutputs);
        return result;
    }
    void destroy(standin::CallResult& result) { standin::destroyOutputs(result); }

    // Released in TearDown, which GoogleTest also runs when an ASSERT has ended the test early.
    std::vector<mxArray*> owned;
    std::vector<standin::CallResult> results;
    long arraysBefore = 0;
};

// Copies all M * N values in storage order, so the result remains usable after the host array is
// destroyed. An empty array gives an empty vector.
std::vector<double> column(const mxArray* a)
{
    return std::vector<double>(mxGetPr(a), mxGetPr(a) + mxGetM(a) * mxGetN(a));
}

// The identifier must match exactly, the message only from its beginning, so a case can leave out
// the variable rest of the text.
struct CountCase {
    const char* name;
    int nlhs, nrhs;
    const char* identifier;
    const char* messageStart;
};
// GoogleTest finds this overload by its name and prints the case's name in failure reports instead
// of the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }


// Deriving from Flow gives each parameter its own SetUp and TearDown, and with them the leak
// check.
class ArgumentCounts : public Flow, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ArgumentCounts, RefusedBeforeAnyInputIsRead)
{
    const CountCase& c = GetParam();
    // Inputs that would fail every later check: only the count may speak.
    std::vector<const mxArray*> in;
    for (int i = 0; i < c.nrhs; ++i) in.push_back(keep(standin::createArray(mxCHAR_CLASS, {4, 5, 2})));
    standin::CallResult result = run(c.nlhs, in);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.identifier, c.identifier);
    // Searching backwards from position 0 can only match at position 0, so this is a test for a
    // prefix; any other text gives npos.
    EXPECT_EQ(result.message.rfind(c.messageStart, 0), 0u) << result.message;
    // Three-dimensional inputs normally cause a printed notice, so empty output shows that their
    // dimensions were not looked at either.
    EXPECT_EQ(result.printed, "");
    EXPECT_EQ(standin::allocationCount(), 0);
}

// With both counts wrong, the message about outputs is expected, which fixes the order of the two
// checks. Too few inputs, in contrast, is reported under the function's own identifier.
INSTANTIATE_TEST_SUITE_P(Counts, ArgumentCounts,
    ::testing::Values(
        CountCase{"tooManyOfBoth", 2, 6, "", outputsMessage},
        CountCase{"tooManyOutputs", 3, 5, "", outputsMessage},
        CountCase{"tooManyInputs", 1, 6, "", inputsMessage},
        CountCase{"fourInputs", 1, 4, "basisSolve:notEnoughInputs", "basisSolve needs five inputs"},
        CountCase{"noInputs", 0, 0, "basisSolve:notEnoughInputs", "basisSolve needs five inputs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, ResultIsNByOneInSlotZeroAlsoWithoutOutputs)
{
    // (F, P, K): with modes, and K = 0 (coeffMeans 0 x F, coeffMoments 0 x 0).
    for (const auto& [F, P, K] : std::vector<std::array<int32_t, 3>>{{6, 5, 2}, {4, 3, 0}}) {
        const Problem p = randomProblem(F, P, K, 9);
        // The host has room for one output even when none is requested, so slot 0 must be filled
        // for nlhs = 0 as well.
        for (int nlhs : {0, 1}) {
            standin::CallResult result = run(nlhs, arrays(p));
            ASSERT_FALSE(result.failed) << result.message;
            ASSERT_NE(result.outputs[0], nullptr);
            // Three coordinates per point for the mean and for each mode: 3 * 5 * 3 = 45 values in
            // the first case, 3 * 3 * 1 = 9 in the second.
            EXPECT_EQ(mxGetM(result.outputs[0]), size_t(3 * P * (K + 1)));
            EXPECT_EQ(mxGetN(result.outputs[0]), 1u);
            EXPECT_EQ(result.printed, "");
            destroy(result);
        }
    }
}

TEST_F(Flow, WithoutFramesTheResultIsTheStartVector)
{
    // F = 0, P = 4, K = 2: the mean block in [0, 1], the modes zero, no notice;
    // the generator is not reseeded, so the next call starts elsewhere.
    Problem p{0, 4, 2, {makeInput(0, 4, [](size_t, size_t) { return 0.0; }),
                        makeInput(0, 4, [](size_t, size_t) { return 0.0; }),
                        makeInput(2, 0, [](size_t, size_t) { return 0.0; }),
                        makeInput(0, 2, [](size_t, size_t) { return 0.0; }),
                        makeInput(0, 3, [](size_t, size_t) { return 0.0; })}};
    std::vector<std::vector<double>> starts;
    for (int call = 0; call < 2; ++call) {
        standin::CallResult result = run(1, arrays(p));
        ASSERT_FALSE(result.failed) << result.message;
        EXPECT_EQ(result.printed, "");
        const std::vector<double> x = column(result.outputs[0]);
        // 3 * P * (K + 1) = 3 * 4 * 3 = 36, of which the first 3 * P = 12 are the mean block and
        // the other 24 the two modes.
        ASSERT_EQ(x.size(), 36u);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_GE(x[i], 0.0);
            EXPECT_LE(x[i], 1.0);
        }
        for (size_t i = 12; i < 36; ++i) EXPECT_EQ(x[i], 0.0);
        starts.push_back(x);
        destroy(result);
    }
    EXPECT_NE(starts[0], starts[1]);
}

// Relies on the result being the untouched start vector when F = 0, so the draws themselves can be
// compared exactly.
TEST_F(Flow, StartValuesAreFifteenBitDrawsOverThirtyTwoThousandSevenHundredSixtySeven)
{
    Problem p{0, 30, 0, {makeInput(0, 30, [](size_t, size_t) { return 0.0; }),
                         makeInput(0, 0, [](size_t, size_t) { return 0.0; }),
                         makeInput(0, 0, [](size_t, size_t) { return 0.0; }),
                         makeInput(0, 0, [](size_t, size_t) { return 0.0; }),
                         makeInput(0, 0, [](size_t, size_t) { return 0.0; })}};
    std::srand(77);
    std::vector<double> expected;
    for (int i = 0; i < 90; ++i) {
        // Widened before adding 1, since RAND_MAX may be the largest int. Dividing by range /
        // 32768 keeps the upper 15 bits: for RAND_MAX = 2^31 - 1 the divisor is 65536, for 32767
        // it is 1. The quotient runs from 0 to 32767, so both 0.0 and 1.0 can occur.
        const long long range = static_cast<long long>(RAND_MAX) + 1;
        expected.push_back(static_cast<double>(std::rand() / (range / 32768)) / 32767.0);
    }
    // Back to the same seed, so that the call sees the sequence the loop above has used up. An
    // additional draw inside the call before or between these 90 would break the equality.
    std::srand(77);
    standin::CallResult result = run(1, arrays(p));
    ASSERT_FALSE(result.failed) << result.message;
    EXPECT_EQ(column(result.outputs[0]), expected);
    destroy(result);
}

// The whole call against its steps run here on row-major copies laid out
// element by element, at sizes past several tiles and blocks of the import:
// the order in which the import copies must not show in a single bit.
TEST_F(Flow, ResultIsTheSolveOfInputsLaidOutByHand)
{
    constexpr int32_t F = 260, P = 270, K = 2;
    const Problem p = randomProblem(F, P, K, 31);
    std::array<RowMatrix, 5> copies{};
    // The host stores by columns, so element (r, c) is at r + c * rows; the copies are addressed
    // by row. Going through the indices one by one makes them independent of the import's own loop
    // order.
    for (size_t i = 0; i < 5; ++i) {
        const size_t rows = p.inputs[i].dims[0], cols = p.inputs[i].dims[1];
        copies[i] = newZeroMatrix(int32_t(rows), int32_t(cols));
        for (size_t r = 0; r < rows; ++r)
            for (size_t c = 0; c < cols; ++c) copies[i][r][c] = p.inputs[i].values[r + c * rows];
    }
    // Here n = 3 * 270 * 3 = 2430, while T is only 9 x 9: its size depends on the number of modes
    // and not on the number of points.
    const int32_t n = 3 * P * (K + 1);
    RowMatrix T = newZeroMatrix(3 * (K + 1), 3 * (K + 1));
    RowMatrix rhs = newZeroMatrix(1, n);
    RowMatrix x = newZeroMatrix(1, n);
    ASSERT_EQ(assembleNormalEquations(copies[0], copies[1], copies[2], copies[3], copies[4], F, P, K, T, rhs), 0u);
    // The solve below needs only T and rhs, so the copies can go as soon as these are assembled.
    releaseImports(copies);
    std::srand(11);
    const long long range = static_cast<long long>(RAND_MAX) + 1;
    // Only the 3 * P = 810 values of the mean block are drawn; the modes keep the zeros from
    // newZeroMatrix. Both the number and the order of the draws must match the call's.
    for (int32_t i = 0; i < 3 * P; ++i) x[0][i] = static_cast<double>(std::rand() / (range / 32768)) / 32767.0;
    // The limits passed here have to agree with those of the call under test, because a solve that
    // stops at a different step gives different bits.
    solveBlockCG(n, T, rhs, 1000, 1e-9, K, x);

    // The steps above have consumed draws, so the seed is set again to give the call the same
    // start.
    std::srand(11);
    standin::CallResult result = run(1, arrays(p));
    ASSERT_FALSE(result.failed) << result.message;
    ASSERT_EQ(mxGetM(result.outputs[0]), size_t(n));
    // Compares bytes, which is stricter than comparing values: 0.0 and -0.0 would count as
    // different.
    EXPECT_EQ(std::memcmp(mxGetPr(result.outputs[0]), x[0], size_t(n) * sizeof(double)), 0);
    EXPECT_EQ(result.printed, "");
    destroy(result);
    releaseMatrix(T);
    releaseMatrix(rhs);
    releaseMatrix(x);
}

TEST_F(Flow, NoFramesNoPointsGivesEmptyColumn)
{
    Problem p{0, 0, 0, {}};
    for (auto& input : p.inputs) input = makeInput(0, 0, [](size_t, size_t) { return 0.0; });
    standin::CallResult result = run(1, arrays(p));
    ASSERT_FALSE(result.failed) << result.message;
    // Without points n is 0, but the result keeps its single column: 0 x 1, not 0 x 0.
    EXPECT_EQ(mxGetM(result.outputs[0]), 0u);
    EXPECT_EQ(mxGetN(result.outputs[0]), 1u);
    destroy(result);
}

// With no points there are no unknowns: many modes taken from an empty
// coeffMeans must not cost the point block's 9(K + 1)^2 doubles.
TEST_F(Flow, NoPointsWithManyModesFormsNoPointBlock)
{
    constexpr size_t K = 2000;
    Problem p{0, 0, 0, {}};
    for (auto& input : p.inputs) input = makeInput(0, 0, [](size_t, size_t) { return 0.0; });
    // K is the row count of coeffMeans, which can be 2000 although the matrix has no columns and
    // holds no values.
    p.inputs[2] = makeInput(K, 0, [](size_t, size_t) { return 0.0; });
    // Restarts the bookkeeping so that the peak read below belongs to this call.
    standin::resetAllocations();
    standin::CallResult result = run(1, arrays(p));
    ASSERT_FALSE(result.failed) << result.message;
    EXPECT_EQ(mxGetM(result.outputs[0]), 0u);
    // 9 * 2001 * 2001 * 8 is about 288 MB. The limit of half that leaves ample room for small
    // allocations, yet is exceeded as soon as the block is formed.
    const size_t pointBlockBytes = 9 * (K + 1) * (K + 1) * sizeof(double);
    EXPECT_LT(standin::peakBlockBytes(), pointBlockBytes / 2);
    destroy(result);
}

TEST_F(Flow, ComplexInputsAreReadThroughTheirRealPart)
{
    const Problem p = randomProblem(5, 3, 1, 2);
    std::vector<const mxArray*> complexInputs;
    for (const HostInput& input : p.inputs) {
        mxArray* a = standin::createArray(mxDOUBLE_CLASS, input.dims, mxCOMPLEX);
        for (size_t i = 0; i < input.values.size(); ++i) {
            mxGetPr(a)[i] = input.values[i];
            // Large enough that an imaginary part leaking into the computation would change the
            // result visibly.
            mxGetPi(a)[i] = 1e6;
        }
        complexInputs.push_back(keep(a));
    }
    // Both calls need the same start vector, otherwise the exact comparison of their results would
    // fail for that reason alone.
    std::srand(5);
    standin::CallResult real = run(1, arrays(p));
    std::srand(5);
    standin::CallResult complex = run(1, complexInputs);
    ASSERT_FALSE(real.failed || complex.failed);
    EXPECT_EQ(column(real.outputs[0]), column(complex.outputs[0]));
    destroy(real);
    destroy(complex);
}

TEST_F(Flow, LargeResidualPrintsNoticeAndStillReturns)
{
    Problem bad = randomProblem(6, 4, 1, 8);
    // With F = 6 the camera matrix has 12 rows, so the indices 0, 12 and 24 are row 0 in each of
    // its three columns.
    for (size_t c = 0; c < 3; ++c) bad.inputs[4].values[0 + 12 * c] *= 1e12;  // one frame's first row
    Problem nan = randomProblem(6, 4, 1, 8);
    // A NaN input makes comparisons such as "greater than the limit" false, so this case pins down
    // that the notice appears for a NaN residual as well.
    nan.inputs[0].values[3] = std::numeric_limits<double>::quiet_NaN();
    for (const Problem* p : {&bad, &nan}) {
        standin::CallResult result = run(1, arrays(*p));
        ASSERT_FALSE(result.failed) << result.message;
        EXPECT_EQ(result.printed, "Large CG error\n");
        EXPECT_EQ(mxGetM(result.outputs[0]), 24u);
        destroy(result);
    }
}

// The largest magnitude among the given inputs (by position): {0, 1} the
// coordinates, {4} the camera rows.
double largestOf(const Problem& p, std::initializer_list<int> positions)
{
    // The result is 0 if the inputs are empty. NaN values are passed over, because std::max keeps
    // its first argument when the comparison is false.
    double largest = 0.0;
    for (int i : positions)
        for (double v : p.inputs[i].values) largest = std::max(largest, std::fabs(v));
    return largest;
}

// The problem with its coordinates and camera rows multiplied by the given factors.
Problem rescaled(Problem p, double coordinateFactor, double cameraFactor)
{
    // The problem was taken by value, so the caller's stays at its own scale. Inputs 2 and 3, the
    // coefficient means and moments, are left as they are.
    for (int i : {0, 1})
        for (double& v : p.inputs[i].values) v *= coordinateFactor;
    for (double& v : p.inputs[4].values) v *= cameraFactor;
    return p;
}

// Coordinates or camera rows so small that their squares fall below the
// normal range are solved in units of their own: the result is that of the
// same problem at unit scale (the same start), scaled back. Coordinates
// times c and cameras times a give the basis times c / a.
struct TinyUnitsCase {
    // GoogleTest names may hold only letters, digits and underscores, so a factor of 1e-300
    // appears as 1e300 in the name.
    const char* name;
    int32_t K;
    double coordinateFactor, cameraFactor;
};
void PrintTo(const TinyUnitsCase& c, std::ostream* os) { *os << c.name; }

class TinyUnits : public Flow, public ::testing::WithParamInterface<TinyUnitsCase> {};

TEST_P(TinyUnits, SolvedAsAtUnitScaleScaledBack)
{
    const TinyUnitsCase& c = GetParam();
    const Problem unit = randomProblem(7, 5, c.K, 40 + c.K);
    const Problem tiny = rescaled(unit, c.coordinateFactor, c.cameraFactor);
    std::srand(21);
    standin::CallResult expected = run(1, arrays(unit));
    std::srand(21);
    standin::CallResult result = run(1, arrays(tiny));
    ASSERT_FALSE(expected.failed || result.failed) << result.message;
    // The notice about a large residual must not appear: tiny units alone do not make a solve bad.
    EXPECT_EQ(result.printed, "");
    const std::vector<double> x = column(expected.outputs[0]);
    const std::vector<double> got = column(result.outputs[0]);
    ASSERT_EQ(got.size(), x.size());
    double error = 0.0, size = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(std::isfinite(got[i])) << i;
        // Undoes the factor c / a. With c = 1e-300 and a = 1e-250 the result is 1e-50 times the
        // one at unit scale; times 1e-250 and divided by 1e-300 it is back at unit scale.
        const double back = got[i] * c.cameraFactor / c.coordinateFactor;
        error += (back - x[i]) * (back - x[i]);
        size += x[i] * x[i];
    }
    // The error is relative to the length of the whole vector, not to each value. The 44 bits left
    // in the subnormal case are good to about 6e-14, far inside this bound.
    EXPECT_LT(std::sqrt(error / size), 1e-9);
    destroy(expected);
    destroy(result);
}

INSTANTIATE_TEST_SUITE_P(Scales, TinyUnits,
    ::testing::Values(
        TinyUnitsCase{"coordinates1e300", 2, 1e-300, 1.0},
        TinyUnitsCase{"coordinatesAndCameras1e300", 2, 1e-300, 1e-300},
        TinyUnitsCase{"cameras1e300", 2, 1.0, 1e-300},
        TinyUnitsCase{"coordinatesAndCamerasNoModes", 0, 1e-300, 1e-250},
        // Subnormal values keep about 44 of their 53 bits.
        TinyUnitsCase{"subnormalCoordinates", 1, 1e-310, 1.0},
        TinyUnitsCase{"subnormalCameras", 1, 1e-250, 1e-309}),
    [](const auto& info) { return std::string(info.param.name); });

// The problem with the largest magnitude of the given inputs (by position)
// scaled to exactly `target`, the others in proportion.
Problem withLargestAt(Problem p, std::initializer_list<int> positions, double target)
{
    // Taken over all the given positions before anything changes, so that the inputs share one
    // factor and keep their proportions.
    const double largest = largestOf(p, positions);
    for (int i : positions) {
        // The largest value is set rather than multiplied, because v * (target / largest) could
        // round to a neighbour of the target and miss the edge by one bit. copysign keeps its
        // sign.
        for (double& v : p.inputs[i].values) v = std::fabs(v) == largest ? std::copysign(target, v) : v * (target / largest);
    }
    return p;
}

// At the edge, a largest magnitude of exactly 2^-511, inputs are solved as
// given: the call's result is, bit for bit, that of its steps run here on
// the unscaled copies.
TEST_F(Flow, InputsAtTheEdgeOfTheNormalSquaresAreSolvedAsGiven)
{
    const Problem p = randomProblem(6, 4, 1, 17);
    // The square of 2^-511 is 2^-1022, the smallest normal double, so this is the last magnitude
    // whose square is still normal.
    const double edge = std::ldexp(1.0, -511);
    const Problem coordinatesAtEdge = withLargestAt(p, {0, 1}, edge);
    // Three problems: only the coordinates at the edge, only the cameras, then both.
    const std::vector<Problem> edges = {coordinatesAtEdge, withLargestAt(p, {4}, edge),
                                        withLargestAt(coordinatesAtEdge, {4}, edge)};
    for (const Problem& q : edges) {
        // Confirms the setup: at least one group is exactly at the edge and neither lies below it,
        // where rescaling would be expected.
        ASSERT_EQ(std::min(largestOf(q, {0, 1}), largestOf(q, {4})), edge);
        std::array<RowMatrix, 5> in = importAll(q);
        const int32_t n = 3 * q.P * (q.K + 1);
        RowMatrix T = newZeroMatrix(3 * (q.K + 1), 3 * (q.K + 1));
        RowMatrix rhs = newZeroMatrix(1, n);
        RowMatrix x = newZeroMatrix(1, n);
        ASSERT_EQ(assembleNormalEquations(in[0], in[1], in[2], in[3], in[4], q.F, q.P, q.K, T, rhs), 0u);
        releaseImports(in);
        std::srand(3);
        const long long range = static_cast<long long>(RAND_MAX) + 1;
        for (int32_t i = 0; i < 3 * q.P; ++i) x[0][i] = static_cast<double>(std::rand() / (range / 32768)) / 32767.0;
        solveBlockCG(n, T, rhs, 1000, 1e-9, q.K, x);

        std::srand(3);
        standin::CallResult result = run(1, arrays(q));
        ASSERT_FALSE(result.failed) << result.message;
        EXPECT_EQ(std::memcmp(mxGetPr(result.outputs[0]), x[0], size_t(n) * sizeof(double)), 0);
        destroy(result);
        releaseMatrix(T);
        releaseMatrix(rhs);
        releaseMatrix(x);
    }
}

// Bad inputs: class, dimensions and shapes, each naming the input.
struct BadCase {
    const char* name;
    // Counted from 0, whereas the messages number the inputs from 1: position 4 is reported as
    // input 5.
    int position;                 // which input is replaced
    mxClassID classId;
    std::vector<size_t> dims;     // its dimensions (F = 3, P = 4, K = 2 otherwise)
    bool sparse;
    const char* identifier;
    const char* messagePart;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }


class BadInput : public Flow, public ::testing::WithParamInterface<BadCase> {};

// That nothing is held after the refusal is checked by TearDown, through the block and array
// counts.
TEST_P(BadInput, RefusedWithItsNameAndNothingHeld)
{
    const BadCase& c = GetParam();
    std::vector<const mxArray*> in = arrays(randomProblem(3, 4, 2, 1));
    // The array replaced here remains in the fixture's list, so it is still destroyed at the end.
    in[c.position] = keep(standin::createArray(c.classId, c.dims, mxREAL, c.sparse));
    standin::CallResult result = run(1, in);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.identifier, c.identifier);
    EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
}

// The required sizes follow from F = 3, P = 4 and K = 2: moments F * K x K = 6 x 2, cameras 2F x 3
// = 6 x 3. The last case has 2^31 columns, one more than an int32_t can hold, but no rows and thus
// no values. It is also too short, so tooLarge must win over the shape error.
INSTANTIATE_TEST_SUITE_P(Inputs, BadInput,
    ::testing::Values(
        BadCase{"single", 0, mxSINGLE_CLASS, {3, 4}, false, "basisSolve:invalidInput",
                "firstCoords (input 1) must be a full double matrix; it is single"},
        BadCase{"int32", 1, mxINT32_CLASS, {3, 4}, false, "basisSolve:invalidInput", "secondCoords (input 2)"},
        BadCase{"logical", 2, mxLOGICAL_CLASS, {2, 3}, false, "basisSolve:invalidInput", "coeffMeans (input 3)"},
        BadCase{"char", 3, mxCHAR_CLASS, {6, 2}, false, "basisSolve:invalidInput", "coeffMoments (input 4)"},
        BadCase{"cell", 4, mxCELL_CLASS, {6, 3}, false, "basisSolve:invalidInput", "cameraRows (input 5)"},
        BadCase{"sparse", 4, mxDOUBLE_CLASS, {6, 3}, true, "basisSolve:invalidInput", "it is sparse double"},
        BadCase{"noPoints", 0, mxDOUBLE_CLASS, {3, 0}, false, "basisSolve:invalidShape",
                "firstCoords (input 1) must have at least one column"},
        BadCase{"secondTooFewRows", 1, mxDOUBLE_CLASS, {2, 4}, false, "basisSolve:invalidShape",
                "secondCoords (input 2) must be at least F x P = 3 x 4"},
        BadCase{"secondTooFewColumns", 1, mxDOUBLE_CLASS, {3, 3}, false, "basisSolve:invalidShape",
                "it is 3 x 3"},
        BadCase{"meansTooFewColumns", 2, mxDOUBLE_CLASS, {2, 2}, false, "basisSolve:invalidShape",
                "coeffMeans (input 3) must be at least K x F = 2 x 3"},
        BadCase{"momentsTooFewRows", 3, mxDOUBLE_CLASS, {5, 2}, false, "basisSolve:invalidShape",
                "coeffMoments (input 4) must be at least F*K x K = 6 x 2"},
        BadCase{"momentsTooFewColumns", 3, mxDOUBLE_CLASS, {6, 1}, false, "basisSolve:invalidShape",
                "coeffMoments (input 4)"},
        BadCase{"camerasTooFewRows", 4, mxDOUBLE_CLASS, {5, 3}, false, "basisSolve:invalidShape",
                "cameraRows (input 5) must be at least 2F x 3 = 6 x 3"},
        BadCase{"camerasTwoColumns", 4, mxDOUBLE_CLASS, {6, 2}, false, "basisSolve:invalidShape",
                "cameraRows (input 5)"},
        BadCase{"threeDimensional", 3, mxDOUBLE_CLASS, {6, 2, 2}, false, "basisSolve:invalidShape",
                "coeffMoments (input 4) must be a 2-D matrix, but has 3 dimensions"},
        BadCase{"countBeyond32Bits", 1, mxDOUBLE_CLASS, {0, size_t(1) << 31}, false, "basisSolve:tooLarge",
                "secondCoords (input 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, EachNonTwoDimensionalInputPrintsItsNoticeBeforeTheError)
{
    std::vector<const mxArray*> in = arrays(randomProblem(3, 4, 2, 1));
    // Two inputs are wrong in the same call: both notices are expected, in input order, but the
    // error names only the first.
    in[0] = keep(standin::createDouble({4, 5, 2}));
    in[2] = keep(standin::createDouble({2, 3, 1, 2}));
    standin::CallResult result = run(1, in);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.printed, "Input matrix has 3 dimensions, not 2!\nInput matrix has 4 dimensions, not 2!\n");
    EXPECT_EQ(result.identifier, "basisSolve:invalidShape");
    EXPECT_NE(result.message.find("firstCoords (input 1)"), std::string::npos) << result.message;
}

TEST_F(Flow, TooManyUnknownsIsRefused)
{
    // F = 0 with 2^28 points and 10 modes: n = 3 * 2^28 * 11 is beyond 32 bits.
    Problem p{0, 0, 0, {}};
    // No rows means no values, so such a width costs no memory. The 2^28 points fit in 32 bits by
    // themselves; only the product, 8,858,370,048, does not.
    p.inputs[0] = HostInput{{0, size_t(1) << 28}, {}};
    // Has fewer columns than there are points, yet the error expected is the one about the number
    // of unknowns.
    p.inputs[1] = HostInput{{0, 0}, {}};
    p.inputs[2] = HostInput{{10, 0}, {}};
    p.inputs[3] = HostInput{{0, 10}, {}};
    p.inputs[4] = HostInput{{0, 3}, {}};
    standin::CallResult result = run(1, arrays(p));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.identifier, "basisSolve:tooLarge");
    EXPECT_NE(result.message.find("unknowns"), std::string::npos) << result.message;
}

TEST_F(Flow, EveryAllocationFailingInTurnIsReportedAndReleased)
{
    const std::vector<const mxArray*> in = arrays(randomProblem(4, 3, 2, 6));
    // The inputs were created before this reset, so the count below covers only what the call
    // allocates.
    standin::resetAllocations();
    standin::CallResult ok = run(1, in);
    ASSERT_FALSE(ok.failed);
    destroy(ok);
    const long sites = standin::allocationCount();
    // The 16 matrices and vectors listed take two blocks each, which makes 32, and the output
    // array is one more. A change to what the call allocates has to be reflected here.
    EXPECT_EQ(sites, 33);  // 5 imports, T and b, 5 working matrices, x, 3 solver vectors (2 blocks each), output
    for (long k = 0; k < sites; ++k) {
        // The reset comes before the failure point is set, so that k is counted from the start of
        // this call.
        standin::resetAllocations();
        standin::failAllocation(k);
        standin::CallResult result = run(1, in);
        EXPECT_TRUE(result.failed) << k;
        EXPECT_EQ(result.identifier, "basisSolve:outOfMemory") << k;
        EXPECT_NE(result.message.find(" bytes"), std::string::npos) << k << ": " << result.message;
        EXPECT_EQ(standin::liveBlocks(), 0) << k;
        // The inputs are reused for every k and are still alive, so they are added to the
        // baseline; anything above that is an output left behind by the failed call.
        EXPECT_EQ(standin::liveArrays(), arraysBefore + long(owned.size())) << k;
        destroy(result);
    }
}

}  // namespace
