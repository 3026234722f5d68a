// basisExact as the host calls it: the outputs are the core's, in their
// shapes, stored only in the slots the host gives; every rejected input
// raises its identifier; no array is left alive after any call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "basisExact/basisExactAll.h"
#include "tests/gatewayCases.h"
#include "tests/basisExact/basisFixtures.h"

using namespace gatewayCases;
using basisFixtures::BasisProblem;
using basisFixtures::makeBasisProblem;

namespace {

// The test cases below share this base. The gateway's inputs are built through the inherited array
// maker, and no test destroys them itself, whereas the outputs of each successful call are
// released explicitly with destroyOutputs.
class GatewayTest : public HeapCheckedFixture {
protected:
    // Lists the arrays in the order the gateway reads them, which is also the argument order of
    // basisExactAll. A zero F, P or K gives empty arrays that still carry their other dimension,
    // which the shape tests rely on.
    std::vector<const mxArray*> inputsOf(const BasisProblem& s)
    {
        // Widened first so that F * K and 2 * F are computed in size_t, and so that the braced
        // dimension lists need no narrowing conversion from int32_t.
        const size_t F = size_t(s.F), P = size_t(s.P), K = size_t(s.K);
        return {arrays.doubles({F, P}, s.u), arrays.doubles({F, P}, s.v), arrays.doubles({K, F}, s.means),
                arrays.doubles({F * K, K}, s.moments), arrays.doubles({2 * F, 3}, s.cameraRows)};
    }
};

// The outputs are the core's to the bit, in their shapes, for every number
// of outputs the host may ask for; nothing else stays alive.
TEST_F(GatewayTest, OutputsAreTheCoresInTheRequestedSlots)
{
    const BasisProblem s = makeBasisProblem(6, 4, 2, 3);
    // The sizes follow from P = 4 and K = 2: 3 * 4 * (2 + 1) = 36 basis values and 3 * (2 + 1) = 9
    // spectrum values. They must change together with the problem above.
    std::vector<double> basis(36), spectrum(9);
    ASSERT_TRUE(basisExactAll(s.u.data(), s.v.data(), s.means.data(), s.moments.data(), s.cameraRows.data(), 6, 4, 2,
                              basis.data(), spectrum.data()));
    const std::vector<const mxArray*> in = inputsOf(s);
    for (int nlhs = 0; nlhs <= 2; ++nlhs) {
        // The inputs were created before the loop, so the count is restarted here to cover this
        // one call.
        standin::resetAllocations();
        standin::CallResult r = standin::call(mexFunction, nlhs, in);
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_FALSE(r.wroteBeyondOutputs);
        // A host call that asks for no outputs still receives the first one, so nlhs = 0 and nlhs
        // = 1 both expect one array. This has to be an ASSERT because the lines below index into
        // the outputs.
        ASSERT_EQ(r.outputs.size(), size_t(std::max(nlhs, 1)));
        // Two allocations are expected for nlhs 0 or 1, and three for nlhs 2. The count therefore
        // also fails if a spectrum array is created when the host did not ask for it.
        EXPECT_EQ(standin::allocationCount(), long(r.outputs.size()) + 1) << "the outputs and one scratch block";
        EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{36, 1}));
        EXPECT_TRUE(sameBits(valuesOf(r.outputs[0]), basis));
        // The second slot exists only in this round; reading it for a smaller nlhs would run past
        // the end of the outputs.
        if (nlhs == 2) {
            EXPECT_EQ(dimsOf(r.outputs[1]), (std::vector<size_t>{9, 1}));
            EXPECT_TRUE(sameBits(valuesOf(r.outputs[1]), spectrum));
        }
        EXPECT_TRUE(r.printed.empty());
        standin::destroyOutputs(r);
    }
}

// Shapes of the outputs when there are no modes, frames or points.
struct ShapeCase {
    // Used unchanged as the test name suffix, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    std::string name;
    int32_t F, P, K;
};

// GatewayTest already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class GatewayShapeTest : public GatewayTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GatewayShapeTest, OutputShapes)
{
    const ShapeCase& c = GetParam();
    standin::CallResult r = standin::call(mexFunction, 2, inputsOf(makeBasisProblem(c.F, c.P, c.K, 5)));
    ASSERT_FALSE(r.failed) << r.message;
    // For NoFrames (P = 3, K = 2) this is 3 * 3 * 3 = 27 x 1, although there is no data. For
    // NoPoints it is 0 x 1, an empty column and not 0 x 0.
    EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{3 * size_t(c.P) * (c.K + 1), 1}));
    // The spectrum length does not depend on P or F: NoPoints still expects 9 x 1, and
    // NothingAtAll expects 3 x 1.
    EXPECT_EQ(dimsOf(r.outputs[1]), (std::vector<size_t>{3 * size_t(c.K + 1), 1}));
    standin::destroyOutputs(r);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GatewayShapeTest,
                         ::testing::Values(ShapeCase{"NoModes", 4, 3, 0}, ShapeCase{"NoFrames", 0, 3, 2},
                                           ShapeCase{"NoPoints", 4, 0, 2}, ShapeCase{"NothingAtAll", 0, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// Complex inputs are read through their real parts; inputs past the fifth are ignored.
TEST_F(GatewayTest, ComplexInputsReadTheirRealPartAndExtraInputsAreIgnored)
{
    const std::vector<const mxArray*> in = inputsOf(makeBasisProblem(5, 3, 1, 7));
    standin::CallResult a = standin::call(mexFunction, 2, in);
    standin::CallResult b = standin::call(mexFunction, 2, complexCopies(arrays, in, 2.5));
    ASSERT_FALSE(a.failed || b.failed) << b.message;
    // Comparing bits instead of using a tolerance means that even a last-digit influence of the
    // imaginary parts would fail here.
    for (int out = 0; out < 2; ++out) EXPECT_TRUE(sameBits(valuesOf(a.outputs[out]), valuesOf(b.outputs[out])));
    standin::destroyOutputs(a);
    standin::destroyOutputs(b);
}

class GatewayBadInputTest : public GatewayTest, public ::testing::WithParamInterface<BadCase> {};

// Each BadCase holds a name, a function that builds the inputs, the number of outputs requested,
// the expected identifier and a piece of the expected message.
TEST_P(GatewayBadInputTest, RaisesItsIdentifierAndLeavesNothingAlive) { expectRejected(mexFunction, GetParam()); }

using Self = ArrayMaker;

// Valid inputs for F = 2, P = 3, K = 1, with one of them replaced.
std::vector<const mxArray*> valid(Self& t, int replace = -1, const mxArray* by = nullptr)
{
    // The camera rows are column-major, with frame f in rows f and F + f. Frame 0 thus has (1, 0,
    // 0) and (0, 0, 1), and frame 1 has (0, 1, 0) and (1, 0, 0), each an orthonormal pair.
    std::vector<const mxArray*> in = {t.doubles({2, 3}, {1, 2, 3, 4, 5, 6}), t.doubles({2, 3}, {0, 1, 0, 1, 0, 1}),
                                      t.doubles({1, 2}, {0.5, -0.5}), t.doubles({2, 1}, {1.0, 2.0}),
                                      t.doubles({4, 3}, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0})};
    if (replace >= 0) in[replace] = by;
    return in;
}

// Some cases also fix the order of the checks. MomentsOfNoModes swaps only the means for a 0 x 2
// array, which is accepted as K = 0, so the untouched 2 x 1 moments are what gets reported.
// FramesBeyondHalfInt32 leaves the other inputs mismatched, yet expects tooLarge: the size limit
// must come before the shape comparisons. There 2F = 2147483648, one more than int32_t holds. The
// huge dimensions are paired with a zero, so these arrays have no elements.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GatewayBadInputTest,
    ::testing::Values(
        BadCase{"NoInputs", [](Self&) { return std::vector<const mxArray*>{}; }, 1, "basisExact:notEnoughInputs",
                "Five inputs"},
        BadCase{"FourInputs", [](Self& t) { auto in = valid(t); in.pop_back(); return in; }, 1,
                "basisExact:notEnoughInputs", "got 4"},
        BadCase{"ThreeOutputs", [](Self& t) { return valid(t); }, 3, "basisExact:tooManyOutputs", "two outputs"},
        BadCase{"SingleFirstCoords", [](Self& t) { return valid(t, 0, t.ofClass(mxSINGLE_CLASS, {2, 3})); }, 1,
                "basisExact:invalidInput", "firstCoords must be a full double array, not single."},
        BadCase{"Int32SecondCoords", [](Self& t) { return valid(t, 1, t.ofClass(mxINT32_CLASS, {2, 3})); }, 1,
                "basisExact:invalidInput", "secondCoords must be a full double array, not int32."},
        BadCase{"LogicalMeans", [](Self& t) { return valid(t, 2, t.ofClass(mxLOGICAL_CLASS, {1, 2})); }, 1,
                "basisExact:invalidInput", "coeffMeans must be a full double array, not logical."},
        BadCase{"CellMoments", [](Self& t) { return valid(t, 3, t.ofClass(mxCELL_CLASS, {2, 1})); }, 1,
                "basisExact:invalidInput", "coeffMoments must be a full double array, not cell."},
        BadCase{"SparseCameraRows", [](Self& t) { return valid(t, 4, t.ofClass(mxDOUBLE_CLASS, {4, 3}, mxREAL, true)); },
                1, "basisExact:invalidInput", "cameraRows must be a full double array, not sparse double."},
        BadCase{"CharFirstCoords", [](Self& t) { return valid(t, 0, t.ofClass(mxCHAR_CLASS, {2, 3})); }, 1,
                "basisExact:invalidInput", "not char"},
        BadCase{"StructCameraRows", [](Self& t) { return valid(t, 4, t.ofClass(mxSTRUCT_CLASS, {1, 1})); }, 1,
                "basisExact:invalidInput", "not struct"},
        BadCase{"ThreeDimensionalFirstCoords", [](Self& t) { return valid(t, 0, t.doubles({2, 3, 2})); }, 1,
                "basisExact:invalidShape", "firstCoords must be an F x P matrix; it is 2 x 3 x 2."},
        BadCase{"SecondCoordsOfOtherPoints", [](Self& t) { return valid(t, 1, t.doubles({2, 4})); }, 1,
                "basisExact:invalidShape", "secondCoords must be F x P = 2 x 3, as firstCoords; it is 2 x 4."},
        BadCase{"TransposedSecondCoords", [](Self& t) { return valid(t, 1, t.doubles({3, 2})); }, 1,
                "basisExact:invalidShape", "it is 3 x 2."},
        BadCase{"MeansOfOtherFrames", [](Self& t) { return valid(t, 2, t.doubles({1, 3})); }, 1,
                "basisExact:invalidShape", "coeffMeans must be K x F for F = 2; it is 1 x 3."},
        BadCase{"ThreeDimensionalMeans", [](Self& t) { return valid(t, 2, t.doubles({1, 2, 2})); }, 1,
                "basisExact:invalidShape", "it is 1 x 2 x 2."},
        BadCase{"ShortMoments", [](Self& t) { return valid(t, 3, t.doubles({1, 1})); }, 1, "basisExact:invalidShape",
                "coeffMoments must be F*K x K = 2 x 1 for F = 2, K = 1; it is 1 x 1."},
        BadCase{"MomentsOfNoModes", [](Self& t) { return valid(t, 2, t.doubles({0, 2})); }, 1,
                "basisExact:invalidShape", "coeffMoments must be F*K x K = 0 x 0 for F = 2, K = 0; it is 2 x 1."},
        BadCase{"ShortCameraRows", [](Self& t) { return valid(t, 4, t.doubles({3, 3})); }, 1,
                "basisExact:invalidShape", "cameraRows must be 2F x 3 = 4 x 3 for F = 2; it is 3 x 3."},
        BadCase{"TransposedCameraRows", [](Self& t) { return valid(t, 4, t.doubles({3, 4})); }, 1,
                "basisExact:invalidShape", "it is 3 x 4."},
        BadCase{"FramesBeyondHalfInt32", [](Self& t) { return valid(t, 0, t.doubles({bigCount / 2, 0})); }, 1,
                "basisExact:tooLarge", "firstCoords has 1073741824 frames"},
        BadCase{"PointsBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({0, bigCount})); }, 1,
                "basisExact:tooLarge", "firstCoords has 2147483648 points"},
        BadCase{"ModesBeyondAThirdOfInt32",
                [](Self& t) {
                    // The smallest K that is too large: 3(K + 1) = 2147483649 exceeds 2147483647,
                    // while 3K alone would still fit.
                    return std::vector<const mxArray*>{t.doubles({0, 0}), t.doubles({0, 0}),
                                                       t.doubles({size_t(715827882), 0}), t.doubles({0, 715827882}),
                                                       t.doubles({0, 3})};
                },
                1, "basisExact:tooLarge", "coeffMeans has 715827882 modes"},
        BadCase{"MomentRowsBeyondInt32",
                [](Self& t) {
                    // F * K = 65536 * 32768 = 2147483648, one past int32_t, though both factors
                    // and 2F = 131072 fit. The moments are only 0 x 0, so the product must be
                    // rejected before their shape is compared.
                    return std::vector<const mxArray*>{t.doubles({65536, 0}), t.doubles({65536, 0}),
                                                       t.doubles({32768, 0}), t.doubles({0, 0}),
                                                       t.doubles({131072, 3})};
                },
                1, "basisExact:tooLarge", "coeffMoments (F*K x K for F = 65536, K = 32768)"},
        BadCase{"BasisVectorBeyondInt32",
                [](Self& t) {
                    // P = 268435456 and 3P = 805306368 both fit in int32_t; the factor K + 1 = 3
                    // takes the length to 2415919104, which does not.
                    return std::vector<const mxArray*>{t.doubles({0, 1u << 28}), t.doubles({0, 1u << 28}),
                                                       t.doubles({2, 0}), t.doubles({0, 2}), t.doubles({0, 3})};
                },
                1, "basisExact:tooLarge", "basisVector (3P(K+1) values for P = 268435456, K = 2)"},
        BadCase{"WorkingMemoryBeyondAddressSpace",
                [](Self& t) {
                    // One mode fewer than in ModesBeyondAThirdOfInt32, so 3(K + 1) = 2147483646
                    // just fits and the mode limit is passed. A square matrix of doubles of that
                    // order would take about 3.7e19 bytes, more than 64 bits can address.
                    return std::vector<const mxArray*>{t.doubles({0, 0}), t.doubles({0, 0}),
                                                       t.doubles({size_t(715827881), 0}), t.doubles({0, 715827881}),
                                                       t.doubles({0, 3})};
                },
                1, "basisExact:tooLarge", "K = 715827881"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
