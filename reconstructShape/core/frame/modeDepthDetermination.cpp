/*
 * Scores how well a set of camera rows pins down every shape coordinate, by summing two
 * moment-weighted block matrices over the frames and comparing the extreme eigenvalues of one
 * relative to the other. The work object must first be sized by allocateDepthWork for the same K.
 * Each evaluation overwrites its matrices and solvers, so it can be reused from call to call but
 * not shared by two at once.
 */
#include "reconstructShape/core/frame/frame.h"

#include <cstddef>
#include <limits>
#include <new>

#include "reconstructShape/core/numerics/numerics.h"

bool allocateDepthWork(int32_t K, DepthWork* work)
{
    const Eigen::Index shapes = Eigen::Index(K) + 1;
    const Eigen::Index n = 3 * shapes;
    try {
        work->M.resize(n, n);
        work->M0.resize(n, n);
        work->moments.resize(shapes, shapes);
        // A first decomposition of the identity sizes the solvers' own
        // storage, which later ones of the same size reuse.
        work->cholesky.compute(Eigen::MatrixXd::Identity(n, n));
        work->eigen.compute(Eigen::MatrixXd::Identity(n, n), Eigen::EigenvaluesOnly);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

double modeDepthDetermination(const double* cameraRows, const double* coeffMeans, const double* coeffMoments,
                              int32_t F, int32_t K, DepthWork* work)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t modes = static_cast<size_t>(K);
    const Eigen::Index shapes = Eigen::Index(K) + 1;
    const Eigen::Index n = 3 * shapes;
    // The side of M tells which K the work was sized for: K = 2 needs 9 rows.
    if (work->M.rows() != n) return std::numeric_limits<double>::quiet_NaN();
    Eigen::MatrixXd& M = work->M;
    Eigen::MatrixXd& M0 = work->M0;
    Eigen::MatrixXd& moments = work->moments;
    M.setZero();
    M0.setZero();
    for (size_t f = 0; f < frames; ++f) {
        Eigen::Matrix3d normal;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // The rows of one frame lie F apart and the columns 2F apart. A single view along
                // z gives diag(1, 1, 0), hence a result of 0 for K = 0; adding a view along x
                // gives diag(1, 2, 1) against 2I, hence 0.5.
                normal(i, j) = cameraRows[f + 2 * frames * size_t(i)] * cameraRows[f + 2 * frames * size_t(j)] +
                               cameraRows[frames + f + 2 * frames * size_t(i)] *
                                   cameraRows[frames + f + 2 * frames * size_t(j)];
            }
        moments(0, 0) = 1;
        for (size_t k = 0; k < modes; ++k) {
            moments(Eigen::Index(k) + 1, 0) = moments(0, Eigen::Index(k) + 1) = coeffMeans[k + modes * f];
            for (size_t l = 0; l < modes; ++l) {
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
    // M v = lambda M0 v with M0 = L L' is the symmetric problem
    // (L^-1 M L^-T) w = lambda w, formed in M's place.
    work->cholesky.compute(M0);
    if (work->cholesky.info() != Eigen::Success) return 0;
    const auto L = work->cholesky.matrixL();
    L.solveInPlace(M);
    // The first solve leaves L^-1 M; as M is symmetric, its transpose is M L^-T, which the second
    // solve completes.
    M.transposeInPlace();
    L.solveInPlace(M);
    work->eigen.compute(M, Eigen::EigenvaluesOnly);
    if (work->eigen.info() != Eigen::Success) return 0;
    const Eigen::VectorXd& lambda = work->eigen.eigenvalues();  // ascending
    // Written as a negation so that a NaN eigenvalue also returns 0.
    if (!(lambda(n - 1) > 0)) return 0;
    // Rounding can push the smallest eigenvalue just below zero, hence the clamp.
    return maxIgnoringNaN(lambda(0), 0.0) / lambda(n - 1);
}
