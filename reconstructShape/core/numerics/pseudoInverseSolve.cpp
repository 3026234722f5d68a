/*
 * Solves least squares through a Jacobi SVD, dropping the directions whose singular values are
 * lost in rounding.
 */
#include "reconstructShape/core/numerics/numerics.h"

#include <algorithm>
#include <limits>

void pseudoInverseSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& b,
                        Eigen::Ref<Eigen::MatrixXd> x)
{
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& sigma = svd.singularValues();
    const double largest = sigma.size() > 0 ? sigma(0) : 0;
    const double cutoff =
        static_cast<double>(std::max(A.rows(), A.cols())) * largest * std::numeric_limits<double>::epsilon();
    Eigen::VectorXd inverse(sigma.size());
    // The strict comparison matters for an all-zero A: the cut-off is then 0 too, and each inverse
    // becomes 0 instead of a division by zero.
    for (Eigen::Index i = 0; i < sigma.size(); ++i) inverse(i) = sigma(i) > cutoff ? 1 / sigma(i) : 0;
    x.noalias() = svd.matrixV() * (inverse.asDiagonal() * (svd.matrixU().transpose() * b));
}
