/*
 * Routes the global new and delete forms defined here through one malloc/free pair that counts
 * live blocks and allocation requests and can throw at a chosen request. The sweep runs the call
 * once unharmed to learn its number of requests, then reruns it with request 1, 2 and so on
 * failing, comparing live blocks around each run. This relies on the call making the same requests
 * every time.
 */
#include "tests/core/failingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

// Test-process state, touched only by the one test thread.
long liveBlocks = 0;
long allocationsMade = 0;
long failAt = 0;  // 0: never fail; k: the k-th allocation counted from the reset fails

void* allocateBlock(std::size_t bytes)
{
    // Counted before the throw, so with failAt = 2 only the second request fails and later ones go
    // through.
    ++allocationsMade;
    if (failAt != 0 && allocationsMade == failAt) throw std::bad_alloc();
    // malloc(0) may return null, which operator new must not.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (!block) throw std::bad_alloc();
    ++liveBlocks;
    return block;
}

void releaseBlock(void* block) noexcept
{
    if (!block) return;
    --liveBlocks;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) { return allocateBlock(bytes); }
void* operator new[](std::size_t bytes) { return allocateBlock(bytes); }
void operator delete(void* block) noexcept { releaseBlock(block); }
void operator delete[](void* block) noexcept { releaseBlock(block); }
void operator delete(void* block, std::size_t) noexcept { releaseBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { releaseBlock(block); }

long liveAllocations() { return liveBlocks; }

std::vector<std::string> failEachAllocation(const std::function<bool()>& call, long* sites)
{
    std::vector<std::string> problems;
    problems.reserve(16);
    const long before = liveBlocks;
    allocationsMade = 0;
    failAt = 0;
    const bool reference = call();
    // Read before any message is built, as its allocations would be counted too.
    const long total = allocationsMade;
    const bool referenceLeaked = liveBlocks != before;
    *sites = total;
    if (!reference) problems.push_back("the reference call failed");
    if (referenceLeaked) problems.push_back("blocks outlived the reference call");
    for (long k = 1; k <= total && problems.size() < 16; ++k) {
        const long base = liveBlocks;  // the messages so far hold blocks too
        allocationsMade = 0;
        failAt = k;
        bool succeeded = false;
        bool threw = false;
        try {
            succeeded = call();
        } catch (...) {
            threw = true;
        }
        // Disarmed first, or a message's own allocation could be the k-th and throw.
        failAt = 0;
        // Read before the messages below allocate.
        const bool leaked = liveBlocks != base;
        if (threw) problems.push_back("allocation " + std::to_string(k) + ": the call threw");
        if (succeeded) problems.push_back("allocation " + std::to_string(k) + ": the call succeeded");
        if (leaked) problems.push_back("allocation " + std::to_string(k) + ": blocks outlived the call");
    }
    return problems;
}
