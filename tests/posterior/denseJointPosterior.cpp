/*
 * Sums the chain prior's blocks and each frame's data term into one precision matrix and
 * information vector, then reads the outputs off its inverse and the solved mean. The frames built
 * in the second loop are kept because the last loop needs the same rows for the residuals and the
 * filling. Everything is formed whole, so the cost grows with the cube of F K.
 */
#include "tests/posterior/denseJointPosterior.h"

#include <Eigen/Dense>

DenseJoint denseJointPosterior(const posteriorFixtures::Problem& s, double a)
{
    const Eigen::Index P = s.P, F = s.F, K = s.K, n = F * K;
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(K, K);
    Eigen::MatrixXd precision = Eigen::MatrixXd::Zero(n, n);
    Eigen::VectorXd information = Eigen::VectorXd::Zero(n);

    // -log p(z) = |z_1|^2 / 2 + sum_{f>=2} |z_f - a z_{f-1}|^2 / (2 q), q = 1 - a^2.
    if (F > 0) precision.block(0, 0, K, K) += I;
    // With two or more frames, a must not be 1 or -1, since q divides below. For a = 0.9, q =
    // 0.19: an inner frame's diagonal sums to 1.81 / 0.19 = 9.53, the first and last frames' to 1
    // / 0.19 = 5.26.
    const double q = 1.0 - a * a;
    for (Eigen::Index f = 1; f < F; ++f) {
        precision.block(f * K, f * K, K, K) += I / q;
        precision.block((f - 1) * K, (f - 1) * K, K, K) += (a * a / q) * I;
        precision.block(f * K, (f - 1) * K, K, K) -= (a / q) * I;
        precision.block((f - 1) * K, f * K, K, K) -= (a / q) * I;
    }
    // Every frame's observed points.
    std::vector<DenseFrame> frames;
    for (Eigen::Index f = 0; f < F; ++f) {
        frames.push_back(denseFrame(s, size_t(f)));
        const DenseFrame& frame = frames.back();
        const Eigen::Index rows = Eigen::Index(frame.r.size());
        // M is stored row by row, while Eigen defaults to columns, so the map must say RowMajor.
        const Eigen::MatrixXd M =
            Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(frame.M.data(), rows, K);
        const Eigen::VectorXd r = Eigen::Map<const Eigen::VectorXd>(frame.r.data(), rows);
        precision.block(f * K, f * K, K, K) += M.transpose() * M / s.noiseVariance;
        information.segment(f * K, K) += M.transpose() * r / s.noiseVariance;
    }
    const Eigen::MatrixXd covariance = precision.inverse();
    const Eigen::VectorXd mean = precision.lu().solve(information);

    DenseJoint out;
    out.outputs = DenseOutputs{std::vector<double>(size_t(n)), std::vector<double>(size_t(n * K)),
                               std::vector<double>(size_t(F)), std::vector<double>(size_t(2 * P * F))};
    out.covariances.resize(size_t(n * K));
    out.lagMoments.assign(size_t(K * K), 0.0);
    for (Eigen::Index f = 0; f < F; ++f) {
        const Eigen::VectorXd mu = mean.segment(f * K, K);
        const Eigen::MatrixXd sigma = covariance.block(f * K, f * K, K, K);
        const Eigen::MatrixXd moments = sigma + mu * mu.transpose();
        for (Eigen::Index l = 0; l < K; ++l)
            for (Eigen::Index k = 0; k < K; ++k) {
                out.outputs.means[size_t(k + K * f)] = mu(k);
                // Frame blocks are stacked down n rows here but stored one after another in
                // covariances: for K = 2, F = 3, f = 1, k = 0, l = 1 the indices are 8 and 6.
                out.outputs.moments[size_t((K * f + k) + n * l)] = moments(k, l);
                out.covariances[size_t(K * K * f + k + K * l)] = sigma(k, l);
            }
        if (f > 0) {
            // Row block f, column block f - 1: swapping them would transpose the lag moment.
            const Eigen::MatrixXd lag =
                covariance.block(f * K, (f - 1) * K, K, K) + mu * mean.segment((f - 1) * K, K).transpose();
            for (Eigen::Index l = 0; l < K; ++l)
                for (Eigen::Index k = 0; k < K; ++k) out.lagMoments[size_t(k + K * l)] += lag(k, l);
        }
        const DenseFrame& frame = frames[size_t(f)];
        const Eigen::Index rows = Eigen::Index(frame.r.size());
        const Eigen::MatrixXd M =
            Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(frame.M.data(), rows, K);
        const Eigen::VectorXd r = Eigen::Map<const Eigen::VectorXd>(frame.r.data(), rows);
        // The trace takes in the posterior spread: M = 2, r = 3, mu = 1, sigma = 0.5 give 9 - 12 +
        // 4 * 1.5 = 3, not the 1 left at the mean.
        out.outputs.residuals[size_t(f)] =
            rows == 0 ? 0.0 : r.squaredNorm() - 2.0 * r.dot(M * mu) + (M.transpose() * M * moments).trace();
        denseFill(s, size_t(f), frame, mu.data(), out.outputs.filled.data() + 2 * P * f);
    }
    return out;
}
