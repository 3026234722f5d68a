#include "hostMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(HOST_STANDIN)
#include "standin/standinRuntime.h"

void* hostAllocate(size_t bytes) { return standin::allocateBlock(bytes); }
void hostRelease(void* block) { standin::releaseBlock(block); }

#else
#include <cstdlib>

void* hostAllocate(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void hostRelease(void* block) { std::free(block); }

#endif

void adviseHugePages(void* block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only pages that lie wholly inside the block are advised, so that no
    // neighbouring memory of the host's heap is touched.
    constexpr uintptr_t hugePage = uintptr_t(1) << 21;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    if (!block || bytes < hugePage || start > UINTPTR_MAX - bytes) return;
    const uintptr_t first = (start + (hugePage - 1)) & ~(hugePage - 1);
    const uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
