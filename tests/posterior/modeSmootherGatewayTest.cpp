// modeSmoother as the host calls it: the outputs are the core's, in the
// documented shapes, stored only in the slots the host gives; every rejected
// input raises its identifier; no array or heap block is left alive.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "posterior/modeSmootherAll.h"
#include "tests/gatewayCases.h"
#include "tests/posterior/posteriorFixtures.h"

using namespace gatewayCases;
using namespace posteriorFixtures;

namespace {

// Differs from modePosterior's fixture in the sixth input, the scalar a. The inputs belong to the
// inherited `arrays`; a test has to destroy just the outputs it receives.
class SmootherGatewayTest : public HeapCheckedFixture {
protected:
    // The six inputs of a problem, W given the dimensions wDims (2 x P or 2 x P x F).
    std::vector<const mxArray*> inputsOf(const Problem& s, double a, std::vector<size_t> wDims = {})
    {
        // No dimensions given means 2 x P x F; the single-frame shape case passes 2 x 5 instead.
        if (wDims.empty()) wDims = {2, size_t(s.P), size_t(s.F)};
        std::vector<size_t> basisDims = {3, size_t(s.P)};
        // K + 1 blocks, the mean shape included. For K = 0 the third dimension would be one, and
        // MATLAB drops such a trailing dimension, so the basis stays a 3 x P matrix.
        if (s.K > 0) basisDims.push_back(size_t(s.K) + 1);
        // a goes last, at position 5, although the core takes it between the translations and the
        // dimensions. The cases that replace a in valid() count on this position.
        return {arrays.doubles(wDims, s.W),          arrays.doubles({2 * size_t(s.F), 3}, s.cameraRows),
                arrays.doubles(basisDims, s.basis),  arrays.doubles({1, 1}, {s.noiseVariance}),
                arrays.doubles({2, size_t(s.F)}, s.translations), arrays.doubles({1, 1}, {a})};
    }
};

// The outputs are the core's to the bit, in their shapes.
TEST_F(SmootherGatewayTest, OutputsAreTheCoresInTheirShapes)
{
    // Three different values for P, F and K keep an exchange of dimensions from going unnoticed.
    // The exception is the lag output, which is square and does not depend on F or P.
    const Problem s = makeProblem(7, 4, 3, 0.2, 3);
    standin::CallResult r = standin::call(mexFunction, 6, inputsOf(s, 0.8));
    ASSERT_FALSE(r.failed) << r.message;
    // Room for K*F = 12, F*K*K = 36, F = 4, 2*P*F = 56, K*K = 9 and 1 values. The lag moments are
    // a single K x K sum over the frames, hence 9 and not 36.
    std::vector<double> means(12), moments(36), residuals(4), filled(56), lag(9), logLikelihood(1);
    ASSERT_TRUE(modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), s.noiseVariance,
                                s.translations.data(), 0.8, 7, 4, 3, means.data(), moments.data(), residuals.data(),
                                filled.data(), lag.data(), logLikelihood.data()));
    EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{3, 4}));
    EXPECT_EQ(dimsOf(r.outputs[1]), (std::vector<size_t>{12, 3}));
    EXPECT_EQ(dimsOf(r.outputs[2]), (std::vector<size_t>{1, 4}));
    EXPECT_EQ(dimsOf(r.outputs[3]), (std::vector<size_t>{2, 7, 4}));
    // The lag moments take the fifth place and push the log-likelihood to the sixth, so indices
    // used with modePosterior's outputs do not carry over past the filled points.
    EXPECT_EQ(dimsOf(r.outputs[4]), (std::vector<size_t>{3, 3}));
    EXPECT_EQ(dimsOf(r.outputs[5]), (std::vector<size_t>{1, 1}));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[0]), means));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[1]), moments));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[2]), residuals));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[3]), filled));
    // The lag matrix need not be symmetric, as it pairs a frame with the one before it. The
    // comparison by position would therefore also catch a transposed copy, which the 3 x 3 shape
    // alone cannot.
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[4]), lag));
    EXPECT_TRUE(sameBits(valuesOf(r.outputs[5]), logLikelihood));
    EXPECT_TRUE(r.printed.empty());
    // Releases what the call handed over, so that the outputs do not count as left alive.
    standin::destroyOutputs(r);
}

// A problem size with the six shapes expected for it, in output order; w is empty where W has its
// usual 2 x P x F form.
struct ShapeCase {
    std::string name;
    int32_t P, F, K;
    std::vector<size_t> w;
    std::vector<std::vector<size_t>> outputs;
};

// Joins the six-input builder with the table's rows, which the test reads through GetParam().
class SmootherShapeTest : public SmootherGatewayTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SmootherShapeTest, OutputShapes)
{
    const ShapeCase& c = GetParam();
    const Problem s = makeProblem(c.P, c.F, c.K, 0.2, 6);
    // a = 0.5 is merely a permitted value: no output's shape depends on it.
    standin::CallResult r = standin::call(mexFunction, 6, inputsOf(s, 0.5, c.w));
    ASSERT_FALSE(r.failed) << r.message;
    // EXPECT rather than ASSERT, so one run reports each output whose shape is wrong, with its
    // index.
    for (int out = 0; out < 6; ++out) EXPECT_EQ(dimsOf(r.outputs[out]), c.outputs[out]) << "output " << out;
    standin::destroyOutputs(r);
}

// The lag moments are K x K whatever the number of frames: one frame or none has no neighbouring
// pair to sum over, and the output is still 2 x 2 for K = 2. It becomes 0 x 0 only when K = 0. The
// other shapes follow K x F, FK x K, 1 x F, W's shape and 1 x 1, so F = 3 and K = 2 without points
// still give 6 x 2 moments.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SmootherShapeTest,
    ::testing::Values(ShapeCase{"OneFrameAsMatrix", 5, 1, 2, {2, 5}, {{2, 1}, {2, 2}, {1, 1}, {2, 5}, {2, 2}, {1, 1}}},
                      ShapeCase{"NoModes", 5, 3, 0, {}, {{0, 3}, {0, 0}, {1, 3}, {2, 5, 3}, {0, 0}, {1, 1}}},
                      ShapeCase{"NoFrames", 5, 0, 2, {}, {{2, 0}, {0, 2}, {1, 0}, {2, 5, 0}, {2, 2}, {1, 1}}},
                      ShapeCase{"NoPoints", 0, 3, 2, {}, {{2, 3}, {6, 2}, {1, 3}, {2, 0, 3}, {2, 2}, {1, 1}}}),
    [](const auto& info) { return info.param.name; });

// The host gives max(nlhs, 1) slots: exactly those are filled, with the
// outputs of the full call, and nothing else is made.
TEST_F(SmootherGatewayTest, FillsOnlyTheRequestedOutputSlots)
{
    const Problem s = makeProblem(6, 3, 2, 0.2, 12);
    const std::vector<const mxArray*> in = inputsOf(s, 0.6);
    // Held through the loop as the reference, so its six arrays are part of the count made in each
    // round.
    standin::CallResult full = standin::call(mexFunction, 6, in);
    ASSERT_FALSE(full.failed) << full.message;
    // Starts at 0 because MATLAB hands over one slot even when nothing is assigned; that round
    // expects the means, as the round for 1 does.
    for (int nlhs = 0; nlhs <= 6; ++nlhs) {
        // Without the reset the count would add up over the rounds and include the full call.
        standin::resetAllocations();
        standin::CallResult r = standin::call(mexFunction, nlhs, in);
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_FALSE(r.wroteBeyondOutputs) << "nlhs = " << nlhs;
        ASSERT_EQ(r.outputs.size(), size_t(std::max(nlhs, 1)));
        // One allocation per output asked for, and one more for the working memory. An output left
        // out must not be computed into a temporary array: nlhs = 2 allows 3 allocations, nlhs = 6
        // allows 7.
        EXPECT_EQ(standin::allocationCount(), long(r.outputs.size()) + 1) << "nlhs = " << nlhs;
        for (size_t out = 0; out < r.outputs.size(); ++out)
            EXPECT_TRUE(sameBits(valuesOf(r.outputs[out]), valuesOf(full.outputs[out]))) << "output " << out;
        // Destroyed before counting, so that what remains beyond the inputs should be the full
        // call's six arrays.
        standin::destroyOutputs(r);
        EXPECT_EQ(extraArrays(), long(full.outputs.size())) << "nlhs = " << nlhs;
    }
    standin::destroyOutputs(full);
}

// Complex inputs are read through their real parts (a too); inputs past the sixth are ignored.
TEST_F(SmootherGatewayTest, ComplexInputsReadTheirRealPartAndExtraInputsAreIgnored)
{
    const Problem s = makeProblem(6, 3, 2, 0.2, 13);
    const std::vector<const mxArray*> in = inputsOf(s, 0.6);
    const std::vector<const mxArray*> complexIn = complexCopies(arrays, in, 2.0);
    standin::CallResult a = standin::call(mexFunction, 6, in);
    // Both calls have the same real parts, a = 0.6 included. If the imaginary part of a were taken
    // for its value or mixed into it, the correlation between frames and with it the outputs would
    // change.
    standin::CallResult b = standin::call(mexFunction, 6, complexIn);
    ASSERT_FALSE(a.failed || b.failed) << b.message;
    for (int out = 0; out < 6; ++out) EXPECT_TRUE(sameBits(valuesOf(a.outputs[out]), valuesOf(b.outputs[out])));
    standin::destroyOutputs(a);
    standin::destroyOutputs(b);
}

// Runs the table of rejected calls on this gateway, with inputs built by the running test's own
// maker.
class SmootherBadInputTest : public SmootherGatewayTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SmootherBadInputTest, RaisesItsIdentifierAndLeavesNothingAlive) { expectRejected(mexFunction, GetParam()); }

using Self = ArrayMaker;
// Serves two purposes: accepted in W as a missing entry, but refused as the value of a. A NaN
// fails both comparisons in 0 <= a < 1, so a range check has to be written to accept what lies
// inside, not to refuse what lies outside.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Valid inputs for P = 3, F = 2, K = 1 (W with a NaN), a = 0.5, with one of them replaced.
std::vector<const mxArray*> valid(Self& t, int replace = -1, const mxArray* by = nullptr)
{
    // The third value in column order is W(1,2,1), the missing entry. The shapes agree with one
    // another: 2F = 4 camera rows, K + 1 = 2 basis blocks and F = 2 translations.
    std::vector<const mxArray*> in = {t.doubles({2, 3, 2}, {1, 2, nan, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                                      t.doubles({4, 3}, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0}),
                                      t.doubles({3, 3, 2}, std::vector<double>(18, 0.5)), t.doubles({1, 1}, {0.1}),
                                      t.doubles({2, 2}), t.doubles({1, 1}, {0.5})};
    // Position 5 is a; -1 replaces nothing, which the cases on the number of inputs and outputs
    // use.
    if (replace >= 0) in[replace] = by;
    return in;
}

// The checks of the first five inputs are modePosterior's (its gateway
// tests hold the full table); these show they answer under this module's
// name, and a's own checks.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SmootherBadInputTest,
    ::testing::Values(
        BadCase{"NoInputs", [](Self&) { return std::vector<const mxArray*>{}; }, 1, "modeSmoother:notEnoughInputs",
                "Six inputs"},
        BadCase{"FiveInputs", [](Self& t) { auto in = valid(t); in.pop_back(); return in; }, 1,
                "modeSmoother:notEnoughInputs", "got 5"},
        BadCase{"SevenOutputs", [](Self& t) { return valid(t); }, 7, "modeSmoother:tooManyOutputs", "six outputs"},
        BadCase{"SingleW", [](Self& t) { return valid(t, 0, t.ofClass(mxSINGLE_CLASS, {2, 3, 2})); }, 1,
                "modeSmoother:invalidInput", "W must be a full double array, not single."},
        BadCase{"InfInW", [](Self& t) { return valid(t, 0, t.doubles({2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, inf})); },
                1, "modeSmoother:invalidInput", "W(2,2,2) is Inf."},
        BadCase{"ZeroNoiseVariance", [](Self& t) { return valid(t, 3, t.doubles({1, 1}, {0.0})); }, 1,
                "modeSmoother:invalidInput", "noiseVariance must be a positive finite scalar; it is 0."},
        BadCase{"ShortCameraRows", [](Self& t) { return valid(t, 1, t.doubles({3, 3})); }, 1,
                "modeSmoother:invalidShape", "cameraRows must be 2F x 3 = 4 x 3 for F = 2; it is 3 x 3."},
        BadCase{"BasisOfOtherPoints", [](Self& t) { return valid(t, 2, t.doubles({3, 4, 2})); }, 1,
                "modeSmoother:invalidShape", "basis must be 3 x P x (K+1) for P = 3 and K >= 0"},
        BadCase{"ShortTranslations", [](Self& t) { return valid(t, 4, t.doubles({2, 1})); }, 1,
                "modeSmoother:invalidShape", "translations must be 2 x F = 2 x 2; it is 2 x 1."},
        BadCase{"CharA", [](Self& t) { return valid(t, 5, t.ofClass(mxCHAR_CLASS, {1, 1})); }, 1,
                "modeSmoother:invalidInput", "a must be a full double array, not char."},
        BadCase{"SparseA", [](Self& t) { return valid(t, 5, t.ofClass(mxDOUBLE_CLASS, {1, 1}, mxREAL, true)); }, 1,
                "modeSmoother:invalidInput", "a must be a full double array, not sparse double."},
        BadCase{"NegativeA", [](Self& t) { return valid(t, 5, t.doubles({1, 1}, {-0.25})); }, 1,
                "modeSmoother:invalidInput", "a must be a scalar with 0 <= a < 1; it is -0.25."},
        BadCase{"AOfOne", [](Self& t) { return valid(t, 5, t.doubles({1, 1}, {1.0})); }, 1,
                "modeSmoother:invalidInput", "it is 1."},
        BadCase{"ABeyondOne", [](Self& t) { return valid(t, 5, t.doubles({1, 1}, {1.5})); }, 1,
                "modeSmoother:invalidInput", "it is 1.5."},
        BadCase{"NaNA", [](Self& t) { return valid(t, 5, t.doubles({1, 1}, {nan})); }, 1, "modeSmoother:invalidInput",
                "0 <= a < 1"},
        BadCase{"InfA", [](Self& t) { return valid(t, 5, t.doubles({1, 1}, {inf})); }, 1, "modeSmoother:invalidInput",
                "0 <= a < 1"},
        BadCase{"TwoAs", [](Self& t) { return valid(t, 5, t.doubles({1, 2}, {0.1, 0.1})); }, 1,
                "modeSmoother:invalidInput", "a must be a scalar with 0 <= a < 1; it holds 2 values."},
        BadCase{"EmptyA", [](Self& t) { return valid(t, 5, t.doubles({0, 0})); }, 1, "modeSmoother:invalidInput",
                "it holds 0 values."},
        BadCase{"PointsBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({2, bigCount, 0})); }, 1,
                "modeSmoother:tooLarge", "W has 2147483648 points"},
        BadCase{"MomentRowsBeyondInt32",
                [](Self& t) {
                    // K = 32769 - 1 = 32768 and F = 65536 give F*K = 2147483648 moment rows, one
                    // beyond int32, while both factors are well inside it. P = 0 keeps W and the
                    // basis empty, so the test needs little memory.
                    return std::vector<const mxArray*>{t.doubles({2, 0, 65536}), t.doubles({131072, 3}),
                                                       t.doubles({3, 0, 32769}), t.doubles({1, 1}, {1.0}),
                                                       t.doubles({2, 65536}), t.doubles({1, 1}, {0.5})};
                },
                1, "modeSmoother:tooLarge", "than supported"},
        BadCase{"WorkingMemoryBeyondAddressSpace",
                [](Self& t) {
                    // F = 1 and K = 1000000000 pass the int32 limits, including the F*K moment
                    // rows. The block count is lower than in modePosterior's matching case, where
                    // the K*K moments alone exceed the address space; here they fit, so the
                    // rejection has to come from the size of the working memory.
                    return std::vector<const mxArray*>{t.doubles({2, 0, 1}), t.doubles({2, 3}),
                                                       t.doubles({3, 0, 1000000001}), t.doubles({1, 1}, {1.0}),
                                                       t.doubles({2, 1}), t.doubles({1, 1}, {0.5})};
                },
                // On 64 bits coeffMoments (8e18 bytes) fits and the working memory (about 9e18 values) does not.
                1, "modeSmoother:tooLarge", "than supported"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
