// The coreTests executable replaces the global operator new so that a test
// can make the k-th allocation from now on fail (std::bad_alloc) and can
// count the blocks still alive: the core keeps its working memory in
// std::vector, and every allocation site must turn a failure into a false
// return or outOfMemory, with nothing left behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Blocks from operator new not yet deleted.
long liveAllocations();

// Runs call once to count its allocations, then once for each of them with
// that one failing. call returns true when it succeeded. Returns one line per
// broken promise: the reference call failed, a call with a failed allocation
// succeeded or threw, or blocks outlived a call. *sites <- the allocations
// of the reference call.
std::vector<std::string> failEachAllocation(const std::function<bool()>& call, long* sites);
