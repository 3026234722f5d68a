// The modules' heap: plain process-heap blocks in a host build, counted and
// failable on purpose in the stand-in build, so that tests can show that no
// block outlives a call and that every allocation site handles failure.
#pragma once

#include <cstddef>

// A block of `bytes` bytes, or nullptr when it cannot be had.
void* hostAllocate(size_t bytes);

// Gives back a block from hostAllocate; nullptr is ignored.
void hostRelease(void* block);

// Asks the system to back the whole 2 MiB pages inside a large block with
// huge pages, where it offers them on request (Linux): a fresh block of tens
// of megabytes then costs a few page faults instead of thousands, which is
// most of the price of filling it. Advice only: the block, its contents and
// every result are the same either way, and where the advice is not offered
// or refused nothing happens.
void adviseHugePages(void* block, size_t bytes);
