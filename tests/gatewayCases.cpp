/*
 * Reads arrays back for comparison, derives complex variants of a call's inputs, and checks that a
 * gateway refuses a bad call. Arrays made here go through ArrayMaker, so the fixture counts them
 * as inputs and they live until the maker is destroyed. The rejection check relies on that count
 * to find arrays a failed call left behind.
 */
#include "tests/gatewayCases.h"

#include <cstring>

namespace gatewayCases {

// Compares bits, so 0.0 and -0.0 differ, while NaNs with the same bits are equal.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Empty vectors may hold no buffer at all, which memcmp must not see.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<double> valuesOf(const mxArray* a)
{
    const double* pr = mxGetPr(a);
    return std::vector<double>(pr, pr + mxGetNumberOfElements(a));
}

std::vector<size_t> dimsOf(const mxArray* a)
{
    return std::vector<size_t>(mxGetDimensions(a), mxGetDimensions(a) + mxGetNumberOfDimensions(a));
}

std::vector<const mxArray*> complexCopies(ArrayMaker& arrays, const std::vector<const mxArray*>& inputs,
                                          double firstImaginary)
{
    std::vector<const mxArray*> copies;
    for (const mxArray* real : inputs) {
        const mxArray* c = arrays.ofClass(mxDOUBLE_CLASS, dimsOf(real), mxCOMPLEX);
        EXPECT_NE(c, nullptr);
        if (!c) continue;
        const size_t n = mxGetNumberOfElements(real);
        std::memcpy(mxGetPr(c), mxGetPr(real), n * sizeof(double));
        for (size_t k = 0; k < n; ++k) mxGetPi(c)[k] = firstImaginary + double(k);
        copies.push_back(c);
    }
    // A cell is not a double array, so a gateway that examined this extra argument would have a
    // class to refuse.
    const mxArray* cell = arrays.ofClass(mxCELL_CLASS, {1, 1});
    EXPECT_NE(cell, nullptr);
    copies.push_back(cell);
    return copies;
}

void GatewayFixture::expectRejected(standin::MexFunction gateway, const BadCase& c)
{
    const std::vector<const mxArray*> in = c.inputs(arrays);
    for (const mxArray* a : in) {
        // The skip returns here, before the gateway could receive the null.
        if (!a) GTEST_SKIP() << "this platform's host cannot make the input";
    }
    standin::CallResult r = standin::call(gateway, c.nlhs, in);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_NE(r.message.find(c.mentions), std::string::npos) << r.message;
    EXPECT_FALSE(r.wroteBeyondOutputs);
    for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
    EXPECT_EQ(extraArrays(), 0);
}

}  // namespace gatewayCases
