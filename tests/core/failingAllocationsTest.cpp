// The allocation-failure harness itself: a function that handles failure
// passes, one that leaks or ignores a failure is caught.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "tests/core/failingAllocations.h"

namespace {

bool twoVectors()
{
    try {
        std::vector<double> a(10);
        std::vector<double> b(20);
        return a.size() + b.size() == 30;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

TEST(FailingAllocations, SweepsEveryAllocationOfACarefulFunction)
{
    long sites = 0;
    EXPECT_TRUE(failEachAllocation(twoVectors, &sites).empty());
    EXPECT_EQ(sites, 2);
}

TEST(FailingAllocations, ReportsAFailureTheCallIgnores)
{
    long sites = 0;
    const auto problems = failEachAllocation(
        [] {
            try {
                std::vector<double> a(10);
            } catch (const std::bad_alloc&) {
            }
            return true;
        },
        &sites);
    ASSERT_EQ(problems.size(), 1u) << problems[0] << " / " << problems.back();
    EXPECT_EQ(problems[0], "allocation 1: the call succeeded");
}
