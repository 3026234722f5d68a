// How well the cameras determine the shape basis, depth included.
#pragma once

#include <cstdint>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

// With M = sum_f E[z~ z~']_f (x) R_f' R_f and M0 = sum_f E[z~ z~']_f (x) I3
// (z~ = [1; z_f], R_f frame f's two camera rows, cameraRows 2F x 3), the
// smallest over the largest eigenvalue of M relative to M0 (M v = lambda M0
// v): how much of every shape coordinate of the K + 1 basis shapes the
// cameras see, against what they would see of it from every side. For K = 0
// it is the spread of the viewing directions alone; with modes, cameras that
// turn only together with the modes' coefficients (a turning that explains
// the deformation rather than showing depth) leave it near 0. coeffMeans is
// K x F, coeffMoments F*K x K (rows fK..fK+K-1 hold E[z z']_f). 0 when M0 is
// not positive definite. work is sized for K (allocateDepthWork), so that
// nothing is allocated; NaN when it is not.
struct DepthWork {
    Eigen::MatrixXd M, M0, moments;
    Eigen::LLT<Eigen::MatrixXd> cholesky;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen;
};
double modeDepthDetermination(const double* cameraRows, const double* coeffMeans, const double* coeffMoments,
                              int32_t F, int32_t K, DepthWork* work);

// Sizes work for K modes; false when the memory cannot be had.
bool allocateDepthWork(int32_t K, DepthWork* work);
