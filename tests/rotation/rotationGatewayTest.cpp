// rotationSweep as the host calls it: shapes of the outputs, the output
// slots it fills, every rejected input with its identifier, and no array
// left alive after any call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "rotation/sweepRotations.h"
#include "tests/gatewayCases.h"
#include "tests/rotation/rotationFixtures.h"

using namespace gatewayCases;
using namespace rotationFixtures;

namespace {

// Inputs that every platform's host must be able to make, and the W, S and
// Q0 of a sequence together with the sequence itself.
class GatewayTest : public GatewayFixture {
protected:
    // A failed creation is reported with EXPECT_NE, since ASSERT macros need a void function; the
    // test goes on with the null pointer and is already marked as failed.
    const mxArray* doubles(const std::vector<size_t>& dims, const std::vector<double>& values = {})
    {
        const mxArray* a = arrays.doubles(dims, values);
        EXPECT_NE(a, nullptr);
        return a;
    }
    const mxArray* ofClass(mxClassID id, const std::vector<size_t>& dims, mxComplexity c = mxREAL, bool sparse = false)
    {
        const mxArray* a = arrays.ofClass(id, dims, c, sparse);
        EXPECT_NE(a, nullptr);
        return a;
    }

    // W, S and Q0 of a small noisy sequence.
    std::vector<const mxArray*> sequenceInputs(int32_t P, int32_t F)
    {
        // The sequence and starts are kept in members so that a test can pass the same numbers
        // directly to sweepRotations. Noise and perturbed starts give the descents something to
        // do: neither the data nor the initial quaternions fit exactly.
        sequence = makeSequence(P, F, 70 + F, 1.0, 0.1);
        starts = perturbedStarts(sequence, 0.1, 8);
        return {doubles({2, size_t(P), size_t(F)}, sequence.W), doubles({3, size_t(P), size_t(F)}, sequence.S),
                doubles({4, size_t(F)}, starts)};
    }

    Sequence sequence;
    std::vector<double> starts;
};

// Runs the same data through the gateway and through sweepRotations, and asks for identical
// values. This shows that the gateway passes on the dimensions and the three arrays in the right
// order and hands back the results unaltered.
TEST_F(GatewayTest, ResultIsTheSweepOfTheInputs)
{
    const auto in = sequenceInputs(9, 4);
    standin::CallResult r = standin::call(mexFunction, 2, in);
    ASSERT_FALSE(r.failed) << r.message;
    // Four frames give 4 * 4 = 16 quaternion components and 4 costs.
    std::vector<double> quats(16), costs(4);
    ASSERT_TRUE(sweepRotations(sequence.W.data(), sequence.S.data(), starts.data(), 9, 4, quats.data(),
                               costs.data()));
    EXPECT_EQ(valuesOf(r.outputs[0]), quats);
    EXPECT_EQ(valuesOf(r.outputs[1]), costs);
    EXPECT_TRUE(r.printed.empty());
    standin::destroyOutputs(r);
}

// P and F from W: 2 x P is one frame, dimensions past the third are ignored.
struct ShapeCase {
    std::string name;
    // Dimensions of the three inputs, followed below by the dimensions expected for the two
    // outputs.
    std::vector<size_t> w, s, q0;
    std::vector<size_t> quats, costs;
};

class GatewayShapeTest : public GatewayTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GatewayShapeTest, OutputShapes)
{
    const ShapeCase& c = GetParam();
    // One vector serves the whole table, as the largest shape needs only 60 values (2 * 5 * 3 *
    // 2). The constant 0.5 makes each start quaternion (0.5, 0.5, 0.5, 0.5), which has unit
    // length; zeros would have no direction.
    std::vector<double> ones(4096, 0.5);
    standin::CallResult r = standin::call(mexFunction, 2, {doubles(c.w, ones), doubles(c.s, ones), doubles(c.q0, ones)});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(dimsOf(r.outputs[0]), c.quats);
    EXPECT_EQ(dimsOf(r.outputs[1]), c.costs);
    standin::destroyOutputs(r);
}

// P and F come from W alone. With W of 2 x 5 x 3 x 2 the frame count is 3, not 6, and an S with
// four frames or a Q0 with seven columns is accepted because it holds at least the values needed;
// the outputs still have three columns. No frames gives 4 x 0 and 1 x 0 outputs, while no points
// still gives one quaternion and one cost per frame.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GatewayShapeTest,
    ::testing::Values(ShapeCase{"OneFrame", {2, 5}, {3, 5}, {4, 1}, {4, 1}, {1, 1}},
                      ShapeCase{"ThreeFrames", {2, 5, 3}, {3, 5, 3}, {4, 3}, {4, 3}, {1, 3}},
                      ShapeCase{"NoFrames", {2, 5, 0}, {3, 5, 0}, {4, 0}, {4, 0}, {1, 0}},
                      ShapeCase{"NoPoints", {2, 0, 3}, {3, 0, 3}, {4, 3}, {4, 3}, {1, 3}},
                      ShapeCase{"FourthDimensionIgnored", {2, 5, 3, 2}, {3, 5, 3}, {4, 3}, {4, 3}, {1, 3}},
                      ShapeCase{"LargerSAndQ0", {2, 5, 3}, {3, 5, 4}, {4, 7}, {4, 3}, {1, 3}}),
    [](const auto& info) { return info.param.name; });

// The host gives max(nlhs, 1) slots; costs fill the second only when asked for.
TEST_F(GatewayTest, FillsOnlyTheRequestedOutputSlots)
{
    const auto in = sequenceInputs(6, 3);
    // A call with nlhs = 0 still produces the first output, so it is checked for one slot like
    // nlhs = 1.
    for (int nlhs = 0; nlhs <= 2; ++nlhs) {
        standin::CallResult r = standin::call(mexFunction, nlhs, in);
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_FALSE(r.wroteBeyondOutputs) << "nlhs = " << nlhs;
        // Stops the test on a wrong slot count, since the lines below index the outputs.
        ASSERT_EQ(r.outputs.size(), size_t(std::max(nlhs, 1)));
        EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{4, 3}));
        if (nlhs == 2) EXPECT_EQ(dimsOf(r.outputs[1]), (std::vector<size_t>{1, 3}));
        standin::destroyOutputs(r);
        // Counted after the outputs are destroyed, so whatever remains was left behind by the call
        // itself.
        EXPECT_EQ(extraArrays(), 0) << "nlhs = " << nlhs;
    }
}

// Complex inputs are read through their real parts; inputs past the third are ignored.
TEST_F(GatewayTest, ComplexInputsReadTheirRealPartAndExtraInputsAreIgnored)
{
    const auto in = sequenceInputs(6, 3);
    const std::vector<const mxArray*> complexIn = complexCopies(arrays, in, 100.0);
    // Both calls see the same real values, so the outputs must agree exactly; an imaginary part
    // that entered the arithmetic would show up as a difference.
    standin::CallResult a = standin::call(mexFunction, 2, in);
    standin::CallResult b = standin::call(mexFunction, 2, complexIn);
    ASSERT_FALSE(a.failed || b.failed) << b.message;
    EXPECT_EQ(valuesOf(a.outputs[0]), valuesOf(b.outputs[0]));
    EXPECT_EQ(valuesOf(a.outputs[1]), valuesOf(b.outputs[1]));
    standin::destroyOutputs(a);
    standin::destroyOutputs(b);
}

// Pairs the input makers of the fixture with one BadCase per test, so each rejected input is
// reported under its own name.
class GatewayBadInputTest : public GatewayTest, public ::testing::WithParamInterface<BadCase> {};

// The call raises the case's identifier, names the argument and leaves nothing alive.
TEST_P(GatewayBadInputTest, RaisesItsIdentifierAndLeavesNothingAlive) { expectRejected(mexFunction, GetParam()); }

using Self = ArrayMaker;
// Valid W (2 x 3 x 2), S and Q0, with one of them replaced.
std::vector<const mxArray*> valid(Self& t, int replace = -1, const mxArray* by = nullptr)
{
    // P = 3 and F = 2, so S holds 3 * 3 * 2 = 18 values and Q0 holds 4 * 2 = 8, the counts quoted
    // by the messages for short inputs. Index 0 replaces W, 1 replaces S and 2 replaces Q0; -1
    // keeps all three.
    std::vector<const mxArray*> in = {t.doubles({2, 3, 2}), t.doubles({3, 3, 2}), t.doubles({4, 2})};
    if (replace >= 0) in[replace] = by;
    return in;
}

// Each case gives a name, a function that builds the inputs when the test runs, nlhs, the
// identifier and a fragment of the message. The 1 x 1 struct is also too small for Q0, yet the
// type must be what is reported. The oversized cases have a zero dimension, so they need no
// storage for values: 2147483648 is one more than int32 can hold, and 1073741824 points fit by
// themselves but not when doubled for the two rows of W.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GatewayBadInputTest,
    ::testing::Values(
        BadCase{"NoInputs", [](Self&) { return std::vector<const mxArray*>{}; }, 1, "rotationSweep:notEnoughInputs",
                "Three inputs"},
        BadCase{"TwoInputs", [](Self& t) { auto in = valid(t); in.pop_back(); return in; }, 1,
                "rotationSweep:notEnoughInputs", "Q0"},
        BadCase{"ThreeOutputs", [](Self& t) { return valid(t); }, 3, "rotationSweep:tooManyOutputs", "two outputs"},
        BadCase{"SingleW", [](Self& t) { return valid(t, 0, t.ofClass(mxSINGLE_CLASS, {2, 3, 2})); }, 2,
                "rotationSweep:invalidInput", "W must be a full double array, not single"},
        BadCase{"Int32S", [](Self& t) { return valid(t, 1, t.ofClass(mxINT32_CLASS, {3, 3, 2})); }, 2,
                "rotationSweep:invalidInput", "S must be a full double array, not int32"},
        BadCase{"LogicalQ0", [](Self& t) { return valid(t, 2, t.ofClass(mxLOGICAL_CLASS, {4, 2})); }, 2,
                "rotationSweep:invalidInput", "Q0 must be a full double array, not logical"},
        BadCase{"CharW", [](Self& t) { return valid(t, 0, t.ofClass(mxCHAR_CLASS, {2, 3})); }, 2,
                "rotationSweep:invalidInput", "not char"},
        BadCase{"CellS", [](Self& t) { return valid(t, 1, t.ofClass(mxCELL_CLASS, {3, 3})); }, 2,
                "rotationSweep:invalidInput", "S must"},
        BadCase{"StructQ0", [](Self& t) { return valid(t, 2, t.ofClass(mxSTRUCT_CLASS, {1, 1})); }, 2,
                "rotationSweep:invalidInput", "not struct"},
        BadCase{"SparseW", [](Self& t) { return valid(t, 0, t.ofClass(mxDOUBLE_CLASS, {2, 6}, mxREAL, true)); }, 2,
                "rotationSweep:invalidInput", "not sparse double"},
        BadCase{"WithThreeRows", [](Self& t) { return valid(t, 0, t.doubles({3, 3, 2})); }, 2,
                "rotationSweep:invalidShape", "W must have two rows"},
        BadCase{"EmptyW", [](Self& t) { return valid(t, 0, t.doubles({0, 0})); }, 2, "rotationSweep:invalidShape",
                "two rows"},
        BadCase{"WWithoutValues", [](Self& t) { return valid(t, 0, t.doubles({2, 3, 2, 0})); }, 2,
                "rotationSweep:invalidShape", "W must hold"},
        BadCase{"ShortS", [](Self& t) { return valid(t, 1, t.doubles({3, 3, 1})); }, 2, "rotationSweep:invalidShape",
                "S must hold 3*P*F = 18 values"},
        BadCase{"ShortQ0", [](Self& t) { return valid(t, 2, t.doubles({4, 1})); }, 2, "rotationSweep:invalidShape",
                "Q0 must hold 4*F = 8 values"},
        BadCase{"PointsBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({2, bigCount, 0})); }, 2,
                "rotationSweep:tooLarge", "W has 2147483648 points"},
        BadCase{"TwicePointsBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({2, bigCount / 2, 0})); }, 2,
                "rotationSweep:tooLarge", "W has 1073741824 points"},
        BadCase{"FramesBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({2, 0, bigCount})); }, 2,
                "rotationSweep:tooLarge", "W has 2147483648 frames"}),
    [](const auto& info) { return info.param.name; });

// Any one allocation failing ends the call with outOfMemory and leaves nothing behind.
TEST_F(GatewayTest, EveryFailedAllocationRaisesOutOfMemory)
{
    // The inputs are made before the counter is reset, so the count covers only what the calls
    // below allocate.
    const auto in = sequenceInputs(5, 3);
    standin::resetAllocations();
    standin::CallResult ok = standin::call(mexFunction, 2, in);
    ASSERT_FALSE(ok.failed);
    standin::destroyOutputs(ok);
    const long allocations = standin::allocationCount();
    // Pins the number of allocations, so that adding or removing a temporary shows up here and the
    // count has to be updated deliberately.
    EXPECT_EQ(allocations, 11);  // two outputs and nine temporaries
    // The clean run above sets the range: k goes from 0 to 10 when there are 11 allocations, so
    // the failure hits each one in turn, from the first to the last.
    for (long k = 0; k < allocations; ++k) {
        // The counter is restarted in every round before the failure is armed, so that k refers to
        // the allocations of this call and not to those of earlier rounds.
        standin::resetAllocations();
        standin::failAllocation(k);
        standin::CallResult r = standin::call(mexFunction, 2, in);
        EXPECT_TRUE(r.failed) << "allocation " << k;
        EXPECT_EQ(r.identifier, "rotationSweep:outOfMemory") << "allocation " << k;
        EXPECT_NE(r.message.find("bytes"), std::string::npos) << r.message;
        // A failed call must hand back no array, even when an output had been created before the
        // failure. That is why this loop has no destroyOutputs and the count below must already be
        // zero.
        for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
        EXPECT_EQ(extraArrays(), 0) << "allocation " << k;
    }
}

}  // namespace
