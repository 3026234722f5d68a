// The modules' heap: plain process-heap blocks in a host build, counted and
// failable on purpose in the stand-in build, so that tests can show that no
// block outlives a call and that every allocation site handles failure.
#pragma once

#include <cstddef>

// A block of `bytes` bytes, or nullptr when it cannot be had.
void* hostAllocate(size_t bytes);

// Gives back a block from hostAllocate; nullptr is ignored.
void hostRelease(void* block);
