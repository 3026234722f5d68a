// x = pinv(A) b, with the pseudo-inverse's usual cut-off.
#pragma once
#include <Eigen/Dense>

// x (A.cols() x b.cols()) <- V diag(1/sigma_i for sigma_i > tau, else 0) U' b
// from the thin SVD A = U diag(sigma) V', tau = max(rows, cols) sigma_max
// eps: the minimum-norm least-squares solution, as a pseudo-inverse gives
// it, directions below the cut-off (those the data leave undetermined)
// coming out zero. Throws std::bad_alloc when the decomposition's memory
// cannot be had.
void pseudoInverseSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& b,
                        Eigen::Ref<Eigen::MatrixXd> x);
