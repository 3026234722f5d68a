// The expected objective of frame f is E || w_f - D_f(zbar) x ||^2 with
// D_f(zbar) x = R_f applied to sum_j zbar_j H_j at every point, linear in
// zbar = [1; z]. Up to a constant it is ||w_f||^2 - 2 w_f' D_f(E zbar) x +
// x' E[D_f(zbar)' D_f(zbar)] x. With E[zbar zbar'] = L L' (Cholesky, L
// lower triangular) the last term is sum_i ||D_f(l_i) x||^2 over the columns
// l_i of L, and the first column of L is E zbar = [1; mu_f] itself. So the
// objective is the plain least squares of the stacked rows D_f(l_i) x ~ y_i
// with y_0 = w_f and y_i = 0 for i > 0: the design is built from the
// projection model alone, not from the per-point normal equations.
#include "tests/basisExact/denseBasis.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>

namespace {

void stackedDesign(const basisFixtures::BasisProblem& s, Eigen::MatrixXd* D, Eigen::VectorXd* y)
{
    const int F = s.F, P = s.P, K = s.K, weights = K + 1;
    D->setZero(2 * P * weights * F, 3 * P * weights);
    y->setZero(D->rows());
    int row = 0;
    for (int f = 0; f < F; ++f) {
        Eigen::MatrixXd E(weights, weights);
        E(0, 0) = 1.0;
        for (int i = 1; i < weights; ++i) {
            E(i, 0) = E(0, i) = s.means[size_t(K) * f + i - 1];
            for (int j = 1; j < weights; ++j) E(i, j) = s.moments[(size_t(f) * K + i - 1) + size_t(F) * K * (j - 1)];
        }
        const Eigen::MatrixXd L = E.llt().matrixL();
        for (int i = 0; i < weights; ++i) {
            for (int p = 0; p < P; ++p) {
                for (int r = 0; r < 2; ++r, ++row) {
                    for (int j = 0; j < weights; ++j)
                        for (int c = 0; c < 3; ++c)
                            (*D)(row, j * 3 * P + 3 * p + c) = L(j, i) * s.cameraRows[f + size_t(F) * r + 2 * size_t(F) * c];
                    if (i == 0) (*y)(row) = (r == 0 ? s.u : s.v)[f + size_t(F) * p];
                }
            }
        }
    }
}

}  // namespace

std::vector<double> denseMinimumNormBasis(const basisFixtures::BasisProblem& s)
{
    Eigen::MatrixXd D;
    Eigen::VectorXd y;
    stackedDesign(s, &D, &y);
    Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(D);
    cod.setThreshold(1e-9);
    const Eigen::VectorXd x = cod.solve(y);
    return std::vector<double>(x.data(), x.data() + x.size());
}

std::vector<double> denseNormalSpectrum(const basisFixtures::BasisProblem& s)
{
    Eigen::MatrixXd D;
    Eigen::VectorXd y;
    stackedDesign(s, &D, &y);
    const Eigen::MatrixXd N = D.transpose() * D;
    const Eigen::VectorXd lambda = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(N, Eigen::EigenvaluesOnly).eigenvalues();
    return std::vector<double>(lambda.data(), lambda.data() + lambda.size());
}
