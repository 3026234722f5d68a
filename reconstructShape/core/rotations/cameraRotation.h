// One frame's 3 x 3 camera rotation from the camera rows.
#pragma once

#include <cstdint>

#include <Eigen/Core>

// cameraRows is 2F x 3, column-major (frame f's first row in row f, its
// second in row F + f); the rotation's rows are frame f's two camera rows
// and their cross product.
Eigen::Matrix3d cameraRotation(const double* cameraRows, int32_t F, int32_t f);
