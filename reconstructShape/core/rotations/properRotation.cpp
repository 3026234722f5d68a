/*
 * Drops the singular values of A and keeps its two orthogonal factors, correcting a reflection
 * where they form one.
 */
#include "reconstructShape/core/rotations/rotations.h"

Eigen::Matrix3d properRotation(const Eigen::Matrix3d& A, Eigen::JacobiSVD<Eigen::Matrix3d>* svd)
{
    svd->compute(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d& U = svd->matrixU();
    const Eigen::Matrix3d& V = svd->matrixV();
    // Singular values come sorted in decreasing order, so flipping the last direction costs the
    // least trace. For diag(3, 2, -1) the result is the identity, with trace 4.
    const Eigen::Vector3d signs(1, 1, U.determinant() * V.determinant() < 0 ? -1 : 1);
    return U * signs.asDiagonal() * V.transpose();
}
