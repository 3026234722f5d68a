// Shapes without the depth their cameras do not determine.
#pragma once

#include <cstdint>

// Every frame's points projected onto the plane of its camera's two rows:
// S_f <- r1 (r1' S_f) + r2 (r2' S_f), with r1 and r2 rows f and F + f of
// cameraRows (2F x 3, orthonormal per frame). What the camera sees of the
// shape (R_f S_f) is unchanged; the depth along its viewing direction
// becomes 0. shapes is 3 x P x F, changed in place.
void flattenDepth(const double* cameraRows, int32_t P, int32_t F, double* shapes);
