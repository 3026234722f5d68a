#include "hostMemory.h"

#if defined(HOST_STANDIN)
#include "standin/standinRuntime.h"

void* hostAllocate(size_t bytes) { return standin::allocateBlock(bytes); }
void hostRelease(void* block) { standin::releaseBlock(block); }

#else
#include <cstdlib>

void* hostAllocate(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void hostRelease(void* block) { std::free(block); }

#endif
