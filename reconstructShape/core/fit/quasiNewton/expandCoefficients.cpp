#include <Eigen/Dense>
#include <cmath>
#include <cstddef>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

bool expandCoefficients(const PathState& from, const LikelihoodWork& work, int32_t P, int32_t F, bool temporalPrior,
                        PathState* to)
{
    const int32_t K = from.modes;
    if (K < 1) return false;
    const size_t modes = static_cast<size_t>(K);
    const size_t frames = static_cast<size_t>(F);
    const size_t rows = frames * modes;
    const double a = temporalPrior ? from.a : 0.0;
    using Matrix = Eigen::MatrixXd;
    using Vector = Eigen::VectorXd;
    const Eigen::Map<const Matrix> means(from.coeffMeans.data(), K, F);
    // Frame f's E[z z'], a K x K block of the F*K x K moments.
    const Eigen::Map<const Matrix> allMoments(work.coeffMoments.data(), static_cast<Eigen::Index>(rows), K);
    const auto moment = [&](size_t f) { return allMoments.middleRows(static_cast<Eigen::Index>(f * modes), K); };

    // The prior's mean: with u_f = z_f - c, the chain's innovations are
    // z_f - a z_{f-1} - (1 - a) c, so c is their weighted mean.
    const double v = 1 - a * a;
    Vector sum = means.col(0);
    double weight = 1;
    for (size_t f = 1; f < frames; ++f) {
        sum += (1 - a) / v * (means.col(static_cast<Eigen::Index>(f)) - a * means.col(static_cast<Eigen::Index>(f) - 1));
        weight += (1 - a) * (1 - a) / v;
    }
    const Vector c = sum / weight;

    // The prior's covariance: the mean second moment of the first frame's
    // u_1 and of the scaled innovations.
    Matrix first = moment(0) - means.col(0) * c.transpose() - c * means.col(0).transpose() + c * c.transpose();
    Matrix total = first;
    if (frames > 1) {
        Matrix now = Matrix::Zero(K, K), before = Matrix::Zero(K, K);
        Vector meanNow = Vector::Zero(K), meanBefore = Vector::Zero(K);
        for (size_t f = 1; f < frames; ++f) {
            now += moment(f);
            before += moment(f - 1);
            meanNow += means.col(static_cast<Eigen::Index>(f));
            meanBefore += means.col(static_cast<Eigen::Index>(f) - 1);
        }
        const Eigen::Map<const Matrix> lag(work.lagMoments.data(), K, K);  // sum E[z_f z_{f-1}']
        const double n = static_cast<double>(F - 1);
        // sum over f >= 1 of E[e_f e_f'], e_f = u_f - a u_{f-1} = z_f - a z_{f-1} - (1 - a) c.
        const Vector shift = (1 - a) * c;
        const Vector meanInnovation = meanNow - a * meanBefore;  // summed
        Matrix innovations = now - a * (lag + lag.transpose()) + a * a * before;
        if (!temporalPrior) innovations = now;
        innovations += -meanInnovation * shift.transpose() - shift * meanInnovation.transpose() +
                       n * shift * shift.transpose();
        total += innovations / v;
    }
    Matrix covariance = total / static_cast<double>(F);
    covariance = 0.5 * (covariance + covariance.transpose());
    const Eigen::SelfAdjointEigenSolver<Matrix> eigen(covariance);
    if (eigen.info() != Eigen::Success || !(eigen.eigenvalues().minCoeff() > 0)) return false;
    const Matrix A = eigen.eigenvectors() * eigen.eigenvalues().cwiseSqrt().asDiagonal() * eigen.eigenvectors().transpose();
    if (!A.allFinite() || !c.allFinite()) return false;

    // The basis that sees the same shapes through coefficients
    // z' = A^-1 (z - c) with the prior's own mean and covariance: modes
    // V A, mean shape H0 + V c.
    copyPathState(from, to);
    const size_t values = 3 * static_cast<size_t>(P);
    const double* V = from.basis.data() + values;
    double* H0 = to->basis.data();
    double* modesOut = to->basis.data() + values;
    for (size_t i = 0; i < values; ++i) {
        double shift = 0;
        for (size_t j = 0; j < modes; ++j) shift += V[i + values * j] * c(static_cast<Eigen::Index>(j));
        H0[i] = from.basis[i] + shift;
        for (size_t k = 0; k < modes; ++k) {
            double mixed = 0;
            for (size_t j = 0; j < modes; ++j) mixed += V[i + values * j] * A(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k));
            modesOut[i + values * k] = mixed;
        }
    }
    const Matrix inverse = A.inverse();
    for (size_t f = 0; f < frames; ++f) {
        const Vector z = inverse * (means.col(static_cast<Eigen::Index>(f)) - c);
        for (size_t k = 0; k < modes; ++k) to->coeffMeans[k + modes * f] = z(static_cast<Eigen::Index>(k));
    }
    return true;
}
