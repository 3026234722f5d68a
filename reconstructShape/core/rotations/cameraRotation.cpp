/*
 * Gathers one frame's two stored rows, F apart within columns of length 2F, and completes them to
 * a matrix. The rows are copied as they are, so the result is a rotation only if they are
 * orthonormal.
 */
#include "reconstructShape/core/rotations/rotations.h"

#include <cstddef>

Eigen::Matrix3d cameraRotation(const double* cameraRows, int32_t F, int32_t f)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t frame = static_cast<size_t>(f);
    Eigen::Matrix3d R;
    for (Eigen::Index j = 0; j < 3; ++j) {
        R(0, j) = cameraRows[frame + 2 * frames * static_cast<size_t>(j)];
        R(1, j) = cameraRows[frames + frame + 2 * frames * static_cast<size_t>(j)];
    }
    // First row cross second, in that order: swapping them would make the determinant -1.
    R(2, 0) = R(0, 1) * R(1, 2) - R(0, 2) * R(1, 1);
    R(2, 1) = R(0, 2) * R(1, 0) - R(0, 0) * R(1, 2);
    R(2, 2) = R(0, 0) * R(1, 1) - R(0, 1) * R(1, 0);
    return R;
}
