// The proper rotation nearest a 3 x 3 matrix.
#pragma once

#include <Eigen/Dense>

// The rotation Q (determinant +1) with the largest trace(Q' A): for the
// SVD A = U S V', U diag(1, 1, det(U V')) V'. svd is the caller's working
// decomposition, reused from call to call.
Eigen::Matrix3d properRotation(const Eigen::Matrix3d& A, Eigen::JacobiSVD<Eigen::Matrix3d>* svd);
