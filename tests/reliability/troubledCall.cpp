/*
 * Makes both calls before comparing anything, so the callback sees the two results side by side
 * while their outputs and the input arrays still exist.
 */
#include "tests/reliability/troubledCall.h"

#include <gtest/gtest.h>

void compareTroubledCall(
    standin::MexFunction fn, int nlhs, const std::vector<HostValues>& clean, const std::vector<HostValues>& troubled,
    const std::function<void(const standin::CallResult& reference, const standin::CallResult& result)>& compare)
{
    std::vector<mxArray*> cleanArrays = hostArrays(clean);
    std::vector<mxArray*> arrays = hostArrays(troubled);
    standin::CallResult reference = standin::call(fn, nlhs, {cleanArrays.begin(), cleanArrays.end()});
    standin::CallResult result = standin::call(fn, nlhs, {arrays.begin(), arrays.end()});
    EXPECT_FALSE(reference.failed) << reference.message;
    EXPECT_FALSE(result.failed) << result.message;
    // An EXPECT records its failure and carries on, so this test keeps compare from indexing the
    // outputs of a failed call, while the destruction below runs either way.
    if (!reference.failed && !result.failed) {
        EXPECT_EQ(result.printed, "");
        compare(reference, result);
    }
    standin::destroyOutputs(reference);
    standin::destroyOutputs(result);
    destroyArrays(&cleanArrays);
    destroyArrays(&arrays);
}
