// What the gateway tests share: the input arrays made for calls, reading an
// output back, the fixture that counts the arrays a call leaves alive, and
// the record and check of a call the gateway must reject.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/standin/standinRuntime.h"

namespace gatewayCases {

// Input arrays for calls; destroyed with the maker.
class ArrayMaker {
public:
    ~ArrayMaker()
    {
        for (mxArray* a : made) standin::destroyArray(a);
    }
    // nullptr when the stand-in host cannot make the array (a size that
    // does not fit this platform's size_t).
    const mxArray* keep(mxArray* a)
    {
        if (a) made.push_back(a);
        return a;
    }
    const mxArray* doubles(const std::vector<size_t>& dims, const std::vector<double>& values = {})
    {
        return keep(standin::createDouble(dims, values));
    }
    const mxArray* ofClass(mxClassID id, const std::vector<size_t>& dims, mxComplexity c = mxREAL, bool sparse = false)
    {
        return keep(standin::createArray(id, dims, c, sparse));
    }
    long count() const { return long(made.size()); }

private:
    std::vector<mxArray*> made;
};

// The real values and the dimensions of an array.
std::vector<double> valuesOf(const mxArray* a);
std::vector<size_t> dimsOf(const mxArray* a);

// True when a and b hold the same values to the bit.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b);

// Complex copies of the inputs, real parts the inputs' values and imaginary
// part k of each firstImaginary + k, then one cell array past them.
std::vector<const mxArray*> complexCopies(ArrayMaker& arrays, const std::vector<const mxArray*>& inputs,
                                          double firstImaginary);

// 2^31, one past INT32_MAX: a count the gateways must refuse.
const size_t bigCount = size_t(1) << 31;

// A rejected call: its identifier and words of its message that name the
// argument.
struct BadCase {
    std::string name;
    std::function<std::vector<const mxArray*>(ArrayMaker&)> inputs;
    int nlhs;
    std::string identifier;
    std::string mentions;
};

// Counts the arrays alive around each test: none may outlive the test's
// calls beyond the inputs made for it.
class GatewayFixture : public ::testing::Test {
protected:
    void SetUp() override { liveBefore = standin::liveArrays(); }
    void TearDown() override
    {
        standin::resetAllocations();
        EXPECT_EQ(extraArrays(), 0) << "an array outlived the test's calls";
    }
    // Arrays alive now beyond the inputs made for the test.
    long extraArrays() const { return standin::liveArrays() - liveBefore - arrays.count(); }

    // Calls gateway with the case's inputs: the call fails with the case's
    // identifier and a message holding its words, writes nothing past its
    // output slots, sets none of them, and leaves no array alive. Skips the
    // test when this platform's host cannot make one of the inputs.
    void expectRejected(standin::MexFunction gateway, const BadCase& c);

    long liveBefore = 0;
    ArrayMaker arrays;
};

// GatewayFixture for gateways that allocate working memory: no heap block
// either may outlive a test's calls.
class HeapCheckedFixture : public GatewayFixture {
protected:
    void TearDown() override
    {
        GatewayFixture::TearDown();
        EXPECT_EQ(standin::liveBlocks(), 0) << "a heap block outlived the test's calls";
    }
};

}  // namespace gatewayCases
