// modePosterior as the host calls it: the outputs are the core's, in the
// documented shapes, stored only in the slots the host gives; every rejected
// input raises its identifier; no array is left alive after any call.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "posterior/modePosteriorAll.h"
#include "tests/gatewayCases.h"
#include "tests/posterior/posteriorFixtures.h"

using namespace gatewayCases;
using namespace posteriorFixtures;

namespace {

// The inputs come from the fixture's `arrays` and the tests destroy just the outputs of their
// calls. The slot test below relies on extraArrays() leaving the inputs out of its count: with
// them alive, it still expects no more than the outputs it holds itself.
class GatewayTest : public HeapCheckedFixture {
protected:
    // The five inputs of a problem, W given the dimensions wDims (2 x P or 2 x P x F).
    std::vector<const mxArray*> inputsOf(const Problem& s, std::vector<size_t> wDims = {})
    {
        // An empty wDims stands for the full 2 x P x F, so a test names dimensions only when it
        // wants W in another form, such as 2 x 5 for five points in a single frame.
        if (wDims.empty()) wDims = {2, size_t(s.P), size_t(s.F)};
        std::vector<size_t> basisDims = {3, size_t(s.P)};
        // The basis holds K + 1 blocks of 3 x P, the mean shape among them. K = 3 and P = 7 give 3
        // x 7 x 4; with K = 0 a single block remains and is passed as a plain 3 x P matrix, the
        // form in which MATLAB presents an array whose last dimension is one.
        if (s.K > 0) basisDims.push_back(size_t(s.K) + 1);
        // The order is the argument order of the gateway: W, cameraRows, basis, noiseVariance,
        // translations. The positions 0 to 4 that valid() replaces further down follow the same
        // order, so a change here has to be made there too.
        return {arrays.doubles(wDims, s.W), arrays.doubles({2 * size_t(s.F), 3}, s.cameraRows),
                arrays.doubles(basisDims, s.basis), arrays.doubles({1, 1}, {s.noiseVariance}),
                arrays.doubles({2, size_t(s.F)}, s.translations)};
    }
};

// The outputs are the core's to the bit, in their shapes.
TEST_F(GatewayTest, OutputsAreTheCoresInTheirShapes)
{
    // P = 7, F = 4 and K = 3 all differ, so two dimensions exchanged in the gateway show up in the
    // shapes below instead of passing by coincidence.
    const Problem s = makeProblem(7, 4, 3, 0.2, 3);
    // mexFunction is the entry name that MATLAB fixes for MEX gateways, so the module linked into
    // the test decides which gateway runs.
    standin::CallResult r = standin::call(mexFunction, 5, inputsOf(s));
    // An ASSERT, because the lines below index r.outputs and would have nothing to read after a
    // failed call.
    ASSERT_FALSE(r.failed) << r.message;
    // The buffers for the direct call, sized by hand: K*F = 12 means, F*K*K = 36 moments, F = 4
    // residuals, 2*P*F = 56 filled coordinates and one log-likelihood.
    std::vector<double> means(12), moments(36), residuals(4), filled(56), logLikelihood(1);
    ASSERT_TRUE(modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                 s.translations.data(), 7, 4, 3, means.data(), moments.data(), residuals.data(),
                                 filled.data(), logLikelihood.data()));
    EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{3, 4}));
    // The moments are one K x K block per frame stacked downwards, hence F*K = 12 rows and K = 3
    // columns, not a three-dimensional array.
    EXPECT_EQ(dimsOf(r.outputs[1]), (std::vector<size_t>{12, 3}));
    EXPECT_EQ(dimsOf(r.outputs[2]), (std::vector<size_t>{1, 4}));
    EXPECT_EQ(dimsOf(r.outputs[3]), (std::vector<size_t>{2, 7, 4}));
    EXPECT_EQ(dimsOf(r.outputs[4]), (std::vector<size_t>{1, 1}));
    // Gateway and core run the same computation on the same inputs, so no tolerance is needed; a
    // difference in a single bit means that the gateway changed an input, a dimension or an output
    // on the way.
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[0]), means));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[1]), moments));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[2]), residuals));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[3]), filled));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[4]), logLikelihood));
    // An accepted call has to be silent too: text left in r.printed would reach the user's console
    // on a real host.
    EXPECT_TRUE(r.printed.empty());
    // The outputs belong to the caller once the call returns. Left undestroyed they would count as
    // arrays still alive.
    standin::destroyOutputs(r);
}

// Shapes of the five outputs for the shapes of the inputs that take their own paths.
struct ShapeCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits or underscores, as GoogleTest demands.
    std::string name;
    int32_t P, F, K;
    // Dimensions handed to inputsOf for W; empty means 2 x P x F.
    std::vector<size_t> w;
    // Expected dimensions in output order: means, moments, residuals, filled, log-likelihood. The
    // test reads five entries, so a row must hold five.
    std::vector<std::vector<size_t>> outputs;
};

// Takes the input builder from GatewayTest and adds the table row through GetParam().
class GatewayShapeTest : public GatewayTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GatewayShapeTest, OutputShapes)
{
    const ShapeCase& c = GetParam();
    // The data only have to be valid here, as the test looks at dimensions and leaves the values
    // to the bitwise test above.
    const Problem s = makeProblem(c.P, c.F, c.K, 0.2, 6);
    standin::CallResult r = standin::call(mexFunction, 5, inputsOf(s, c.w));
    ASSERT_FALSE(r.failed) << r.message;
    for (int out = 0; out < 5; ++out) EXPECT_EQ(dimsOf(r.outputs[out]), c.outputs[out]) << "output " << out;
    standin::destroyOutputs(r);
}

// The rows follow from K x F, FK x K, 1 x F, W's own shape and 1 x 1. With P = 5, F = 3, K = 0 the
// means are 0 x 3 and the moments 0 x 0, yet the residuals stay 1 x 3. With F = 0 and K = 2 the
// moments are 0 x 2, not 0 x 0. The log-likelihood is a scalar even when there is nothing to
// compute from. A single frame given as a 2 x 5 matrix comes back as a 2 x 5 matrix.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GatewayShapeTest,
    ::testing::Values(ShapeCase{"OneFrameAsMatrix", 5, 1, 2, {2, 5}, {{2, 1}, {2, 2}, {1, 1}, {2, 5}, {1, 1}}},
                      ShapeCase{"NoModes", 5, 3, 0, {}, {{0, 3}, {0, 0}, {1, 3}, {2, 5, 3}, {1, 1}}},
                      ShapeCase{"NoFrames", 5, 0, 2, {}, {{2, 0}, {0, 2}, {1, 0}, {2, 5, 0}, {1, 1}}},
                      ShapeCase{"NoPoints", 0, 3, 2, {}, {{2, 3}, {6, 2}, {1, 3}, {2, 0, 3}, {1, 1}}},
                      ShapeCase{"NothingAtAll", 0, 0, 0, {}, {{0, 0}, {0, 0}, {1, 0}, {2, 0, 0}, {1, 1}}}),
    [](const auto& info) { return info.param.name; });

// The host gives max(nlhs, 1) slots: exactly those are filled, with the
// outputs of the full call, and nothing else stays alive.
TEST_F(GatewayTest, FillsOnlyTheRequestedOutputSlots)
{
    const Problem s = makeProblem(6, 3, 2, 0.2, 12);
    const std::vector<const mxArray*> in = inputsOf(s);
    // The reference for the loop. It stays alive until the end, which is why the count inside the
    // loop expects its five arrays and not zero.
    standin::CallResult full = standin::call(mexFunction, 5, in);
    ASSERT_FALSE(full.failed) << full.message;
    // nlhs = 0 is a call without an assignment: MATLAB still takes the first output, for ans. The
    // rounds for 0 and 1 therefore expect the same single output.
    for (int nlhs = 0; nlhs <= 5; ++nlhs) {
        // Restarts the count right before the call, so that neither the full call nor the previous
        // round adds to the number checked below.
        standin::resetAllocations();
        standin::CallResult r = standin::call(mexFunction, nlhs, in);
        ASSERT_FALSE(r.failed) << r.message;
        // Storing past the slots overwrites memory of the host, and comparing the outputs that
        // were asked for would not reveal it, so it has its own check.
        EXPECT_FALSE(r.wroteBeyondOutputs) << "nlhs = " << nlhs;
        // The loop below indexes by this size into the five outputs of the full call, so a wrong
        // size has to stop the test here.
        ASSERT_EQ(r.outputs.size(), size_t(std::max(nlhs, 1)));
        // The outputs asked for and the scratch block: nothing made for nothing.
        EXPECT_EQ(standin::allocationCount(), long(r.outputs.size()) + 1) << "nlhs = " << nlhs;
        // The outputs asked for are the first ones of the full call. Equal bits show that leaving
        // out later outputs does not alter the calculation of the earlier ones.
        for (size_t out = 0; out < r.outputs.size(); ++out)
            EXPECT_TRUE(sameBits(valuesOf(r.outputs[out]), valuesOf(full.outputs[out]))) << "output " << out;
        // Has to come before the count, or this round's own outputs would be counted with the five
        // of the full call.
        standin::destroyOutputs(r);
        EXPECT_EQ(extraArrays(), long(full.outputs.size())) << "nlhs = " << nlhs;
    }
    standin::destroyOutputs(full);
}

// Complex inputs are read through their real parts; inputs past the fifth are ignored.
TEST_F(GatewayTest, ComplexInputsReadTheirRealPartAndExtraInputsAreIgnored)
{
    const Problem s = makeProblem(6, 3, 2, 0.2, 13);
    const std::vector<const mxArray*> in = inputsOf(s);
    const std::vector<const mxArray*> complexIn = complexCopies(arrays, in, -3.0);
    // The real inputs give the reference. Since the copies share their real parts, any influence
    // of an imaginary part would appear as a changed bit in the comparison below.
    standin::CallResult a = standin::call(mexFunction, 5, in);
    standin::CallResult b = standin::call(mexFunction, 5, complexIn);
    ASSERT_FALSE(a.failed || b.failed) << b.message;
    for (int out = 0; out < 5; ++out) EXPECT_TRUE(sameBits(valuesOf(a.outputs[out]), valuesOf(b.outputs[out])));
    standin::destroyOutputs(a);
    standin::destroyOutputs(b);
}

// A BadCase holds a name, a function that builds the inputs, the number of outputs asked for, the
// identifier expected and a piece of the message. The inputs come from a function so that the
// running test's own maker creates them, not the table when it is registered.
class GatewayBadInputTest : public GatewayTest, public ::testing::WithParamInterface<BadCase> {};

// The call raises the case's identifier, gives the case's words and leaves nothing alive.
TEST_P(GatewayBadInputTest, RaisesItsIdentifierAndLeavesNothingAlive) { expectRejected(mexFunction, GetParam()); }

using Self = ArrayMaker;
// Constants at namespace scope, so the lambdas in the table can use them without capturing
// anything, as can valid().
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Valid inputs for P = 3, F = 2, K = 1 (W with a NaN), with one of them replaced.
std::vector<const mxArray*> valid(Self& t, int replace = -1, const mxArray* by = nullptr)
{
    // Values run down the columns, so the NaN in third place is W(1,2,1). It marks a missing entry
    // and is accepted, which contrasts with the cases that put an infinity into W.
    std::vector<const mxArray*> in = {t.doubles({2, 3, 2}, {1, 2, nan, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                                      t.doubles({4, 3}, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0}),
                                      t.doubles({3, 3, 2}, std::vector<double>(18, 0.5)), t.doubles({1, 1}, {0.1}),
                                      t.doubles({2, 2})};
    // The default of -1 leaves the inputs as they are. Otherwise the index is the argument's
    // position, from 0 for W to 4 for translations.
    if (replace >= 0) in[replace] = by;
    return in;
}

// Rows built with valid() depart from accepted inputs in one respect, so the identifier can be put
// down to that. Positions in messages count from one in column order: the tenth value of a 2 x 3 x
// 2 array has offset 9, thus row 2, point 2, frame 2, reported as W(2,2,2). The huge sizes are
// paired with a zero dimension and need no memory for data. Frames stop at half the int32 range
// because cameraRows has 2F rows, and 2 * 1073741824 is already 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GatewayBadInputTest,
    ::testing::Values(
        BadCase{"NoInputs", [](Self&) { return std::vector<const mxArray*>{}; }, 1, "modePosterior:notEnoughInputs",
                "Five inputs"},
        BadCase{"FourInputs", [](Self& t) { auto in = valid(t); in.pop_back(); return in; }, 1,
                "modePosterior:notEnoughInputs", "got 4"},
        BadCase{"SixOutputs", [](Self& t) { return valid(t); }, 6, "modePosterior:tooManyOutputs", "five outputs"},
        BadCase{"SingleW", [](Self& t) { return valid(t, 0, t.ofClass(mxSINGLE_CLASS, {2, 3, 2})); }, 1,
                "modePosterior:invalidInput", "W must be a full double array, not single."},
        BadCase{"Int32CameraRows", [](Self& t) { return valid(t, 1, t.ofClass(mxINT32_CLASS, {4, 3})); }, 1,
                "modePosterior:invalidInput", "cameraRows must be a full double array, not int32."},
        BadCase{"LogicalBasis", [](Self& t) { return valid(t, 2, t.ofClass(mxLOGICAL_CLASS, {3, 3, 2})); }, 1,
                "modePosterior:invalidInput", "basis must be a full double array, not logical."},
        BadCase{"CharNoiseVariance", [](Self& t) { return valid(t, 3, t.ofClass(mxCHAR_CLASS, {1, 1})); }, 1,
                "modePosterior:invalidInput", "noiseVariance must be a full double array, not char."},
        BadCase{"CellTranslations", [](Self& t) { return valid(t, 4, t.ofClass(mxCELL_CLASS, {2, 2})); }, 1,
                "modePosterior:invalidInput", "translations must be a full double array, not cell."},
        BadCase{"StructW", [](Self& t) { return valid(t, 0, t.ofClass(mxSTRUCT_CLASS, {1, 1})); }, 1,
                "modePosterior:invalidInput", "not struct"},
        BadCase{"SparseBasis", [](Self& t) { return valid(t, 2, t.ofClass(mxDOUBLE_CLASS, {3, 6}, mxREAL, true)); },
                1, "modePosterior:invalidInput", "not sparse double"},
        BadCase{"InfInW", [](Self& t) { return valid(t, 0, t.doubles({2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, inf})); },
                1, "modePosterior:invalidInput", "W(2,2,2) is Inf."},
        BadCase{"MinusInfInW", [](Self& t) { return valid(t, 0, t.doubles({2, 3, 2}, {1, 2, -inf})); }, 1,
                "modePosterior:invalidInput", "W(1,2,1) is -Inf."},
        BadCase{"ZeroNoiseVariance", [](Self& t) { return valid(t, 3, t.doubles({1, 1}, {0.0})); }, 1,
                "modePosterior:invalidInput", "noiseVariance must be a positive finite scalar; it is 0."},
        BadCase{"NegativeNoiseVariance", [](Self& t) { return valid(t, 3, t.doubles({1, 1}, {-0.5})); }, 1,
                "modePosterior:invalidInput", "it is -0.5."},
        BadCase{"NaNNoiseVariance", [](Self& t) { return valid(t, 3, t.doubles({1, 1}, {nan})); }, 1,
                "modePosterior:invalidInput", "positive finite scalar"},
        BadCase{"InfNoiseVariance", [](Self& t) { return valid(t, 3, t.doubles({1, 1}, {inf})); }, 1,
                "modePosterior:invalidInput", "positive finite scalar"},
        BadCase{"TwoNoiseVariances", [](Self& t) { return valid(t, 3, t.doubles({1, 2}, {0.1, 0.1})); }, 1,
                "modePosterior:invalidInput", "it holds 2 values."},
        BadCase{"EmptyNoiseVariance", [](Self& t) { return valid(t, 3, t.doubles({0, 0})); }, 1,
                "modePosterior:invalidInput", "it holds 0 values."},
        BadCase{"WWithThreeRows", [](Self& t) { return valid(t, 0, t.doubles({3, 3, 2})); }, 1,
                "modePosterior:invalidShape", "W must have two rows (2 x P x F); it is 3 x 3 x 2."},
        BadCase{"EmptyW", [](Self& t) { return valid(t, 0, t.doubles({0, 0})); }, 1, "modePosterior:invalidShape",
                "two rows"},
        BadCase{"FourDimensionalW", [](Self& t) { return valid(t, 0, t.doubles({2, 3, 2, 2})); }, 1,
                "modePosterior:invalidShape", "W must be 2 x P x F; it is 2 x 3 x 2 x 2."},
        BadCase{"ShortCameraRows", [](Self& t) { return valid(t, 1, t.doubles({3, 3})); }, 1,
                "modePosterior:invalidShape", "cameraRows must be 2F x 3 = 4 x 3 for F = 2; it is 3 x 3."},
        BadCase{"TransposedCameraRows", [](Self& t) { return valid(t, 1, t.doubles({3, 4})); }, 1,
                "modePosterior:invalidShape", "it is 3 x 4."},
        BadCase{"ThreeDimensionalCameraRows", [](Self& t) { return valid(t, 1, t.doubles({4, 3, 2})); }, 1,
                "modePosterior:invalidShape", "it is 4 x 3 x 2."},
        BadCase{"BasisOfOtherPoints", [](Self& t) { return valid(t, 2, t.doubles({3, 4, 2})); }, 1,
                "modePosterior:invalidShape", "basis must be 3 x P x (K+1) for P = 3 and K >= 0"},
        BadCase{"BasisWithTwoRows", [](Self& t) { return valid(t, 2, t.doubles({2, 3, 2})); }, 1,
                "modePosterior:invalidShape", "it is 2 x 3 x 2."},
        BadCase{"BasisWithoutMeanShape", [](Self& t) { return valid(t, 2, t.doubles({3, 3, 0})); }, 1,
                "modePosterior:invalidShape", "it is 3 x 3 x 0."},
        BadCase{"FourDimensionalBasis", [](Self& t) { return valid(t, 2, t.doubles({3, 3, 2, 2})); }, 1,
                "modePosterior:invalidShape", "it is 3 x 3 x 2 x 2."},
        BadCase{"ShortTranslations", [](Self& t) { return valid(t, 4, t.doubles({2, 1})); }, 1,
                "modePosterior:invalidShape", "translations must be 2 x F = 2 x 2; it is 2 x 1."},
        BadCase{"TransposedTranslations", [](Self& t) { return valid(t, 4, t.doubles({1, 4})); }, 1,
                "modePosterior:invalidShape", "it is 1 x 4."},
        BadCase{"PointsBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({2, bigCount, 0})); }, 1,
                "modePosterior:tooLarge", "W has 2147483648 points"},
        BadCase{"FramesBeyondHalfInt32", [](Self& t) { return valid(t, 0, t.doubles({2, 0, bigCount / 2})); }, 1,
                "modePosterior:tooLarge", "W has 1073741824 frames"},
        BadCase{"BlocksBeyondInt32",
                [](Self& t) {
                    // 2147483648 blocks are one more than int32 holds. P = 0 keeps the basis
                    // empty, and the other inputs fit F = 1, so the block count is what gets
                    // rejected.
                    return std::vector<const mxArray*>{t.doubles({2, 0, 1}), t.doubles({2, 3}),
                                                       t.doubles({3, 0, bigCount}), t.doubles({1, 1}, {1.0}),
                                                       t.doubles({2, 1})};
                },
                1, "modePosterior:tooLarge", "basis has 2147483648 blocks"},
        BadCase{"MomentRowsBeyondInt32",
                [](Self& t) {
                    // F = 65536 and K = 32768 each fit int32, but the moments would have F*K =
                    // 2147483648 rows, one too many. The test thus reaches the check on the
                    // product, past those on the single counts.
                    return std::vector<const mxArray*>{t.doubles({2, 0, 65536}), t.doubles({131072, 3}),
                                                       t.doubles({3, 0, 32769}), t.doubles({1, 1}, {1.0}),
                                                       t.doubles({2, 65536})};
                },
                1, "modePosterior:tooLarge", "than supported"},
        BadCase{"WorkingMemoryBeyondAddressSpace",
                [](Self& t) {
                    // 2147483647 blocks still fit int32, and with F = 1 so do the K = 2147483646
                    // moment rows. K*K doubles, however, take about 3.7e19 bytes, more than the
                    // 1.8e19 that 64 bits can address, so the size has to be checked before it is
                    // multiplied out and wraps.
                    return std::vector<const mxArray*>{t.doubles({2, 0, 1}), t.doubles({2, 3}),
                                                       t.doubles({3, 0, bigCount - 1}), t.doubles({1, 1}, {1.0}),
                                                       t.doubles({2, 1})};
                },
                1, "modePosterior:tooLarge", "than supported"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
