// The unit quaternion of every frame's rotation from its two camera rows.
#pragma once
#include <cstdint>

// rows is 2F x 3 (frame f in rows 2f and 2f + 1, column-major), each pair
// orthonormal; the third row is their cross product. Q (4 x F, scalar part
// first) <- the unit quaternions, with a non-negative scalar part. Each
// frame pivots on the largest of the four candidate squares (the first of
// equal ones), so that no division is by a small number.
void quaternionsFromRows(const double* rows, int32_t F, double* Q);
