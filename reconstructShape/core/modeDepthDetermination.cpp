/*
 * Measures how well the cameras determine the basis shapes in all three directions, depth
 * included. Over the frames it sums the coefficients' second moments times each camera's normal
 * matrix, and the same moments times the identity, then compares the two sums by generalized
 * eigenvalues. The result is the smallest over the largest, from 0 to 1, and 0 when the solver
 * fails or the largest is not positive.
 */
#include "reconstructShape/core/modeDepthDetermination.h"

#include <cstddef>

#include <Eigen/Eigenvalues>

#include "reconstructShape/core/octaveMinMax.h"

double modeDepthDetermination(const double* cameraRows, const double* coeffMeans, const double* coeffMoments,
                              int32_t F, int32_t K)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t modes = static_cast<size_t>(K);
    const Eigen::Index shapes = Eigen::Index(K) + 1;
    const Eigen::Index n = 3 * shapes;
    Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n, n);
    Eigen::MatrixXd M0 = Eigen::MatrixXd::Zero(n, n);
    Eigen::MatrixXd moments(shapes, shapes);
    for (size_t f = 0; f < frames; ++f) {
        Eigen::Matrix3d normal;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // The camera's two rows for frame f are rows f and F + f of a 2F x 3 column-major
                // array. Their normal matrix has rank at most 2, so one frame alone leaves a
                // direction undetermined.
                normal(i, j) = cameraRows[f + 2 * frames * size_t(i)] * cameraRows[f + 2 * frames * size_t(j)] +
                               cameraRows[frames + f + 2 * frames * size_t(i)] *
                                   cameraRows[frames + f + 2 * frames * size_t(j)];
            }
        moments(0, 0) = 1;
        for (size_t k = 0; k < modes; ++k) {
            moments(Eigen::Index(k) + 1, 0) = moments(0, Eigen::Index(k) + 1) = coeffMeans[k + modes * f];
            for (size_t l = 0; l < modes; ++l) {
                // The moments are stored KF x K: with K = 2 and F = 10, frame 3's entry k = 1, l =
                // 1 is at 6 + 1 + 20 = 27.
                moments(Eigen::Index(k) + 1, Eigen::Index(l) + 1) =
                    coeffMoments[modes * f + k + frames * modes * l];
            }
        }
        for (Eigen::Index k = 0; k < shapes; ++k)
            for (Eigen::Index l = 0; l < shapes; ++l) {
                M.block<3, 3>(3 * k, 3 * l) += moments(k, l) * normal;
                M0.block<3, 3>(3 * k, 3 * l).diagonal().array() += moments(k, l);
            }
    }
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(M, M0, Eigen::EigenvaluesOnly);
    if (solver.info() != Eigen::Success) return 0;
    const Eigen::VectorXd& lambda = solver.eigenvalues();  // ascending
    if (!(lambda(n - 1) > 0)) return 0;
    // Rounding can push a zero eigenvalue slightly negative, which would make the ratio negative
    // too.
    return maxIgnoringNaN(lambda(0), 0.0) / lambda(n - 1);
}
