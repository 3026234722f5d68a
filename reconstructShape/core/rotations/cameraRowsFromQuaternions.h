// The two camera rows of every frame's rotation.
#pragma once
#include <cstdint>
// Q is 4 x F quaternions (scalar part first, any non-zero length: each is
// divided by its length first); cameraRows (2F x 3,
// column-major) <- the first row of frame f's rotation matrix in row f, the
// second in row F + f.
void cameraRowsFromQuaternions(const double* Q, int32_t F, double* cameraRows);
