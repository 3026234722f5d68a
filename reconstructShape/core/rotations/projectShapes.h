// Shapes seen through their frames' camera rows.
#pragma once
#include <cstdint>
// cameraRows 2F x 3 (rows f and F + f), shapes 3 x P x F; image (2 x P x F)
// <- R_f S_f for every frame.
void projectShapes(const double* cameraRows, const double* shapes, int32_t P, int32_t F, double* image);
