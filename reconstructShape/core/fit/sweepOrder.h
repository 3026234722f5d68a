// An order of the frames in which neighbours have similar rotations.
#pragma once
#include <cstdint>
// Q is 4 x F (any non-zero length). order (F entries, 0-based) <- the
// greedy chain from frame 0 that always steps to the most similar remaining
// rotation (largest |q_i' q_j|), or 0, 1, ..., F - 1 when that is at least
// as smooth as the chain. False when the working memory cannot be had.
bool sweepOrder(const double* Q, int32_t F, int32_t* order);
