/*
 * Turns the observed coordinates of a problem, and optionally one depth entry per point and frame,
 * into parallel lists of frame, deviation, loadings and noise. The lists are filled frame by frame
 * and share one index, so each entry must push to all four. They then give a full n x n
 * covariance, whose Cholesky factor supplies both the log-determinant and the quadratic form.
 */
#include "tests/posterior/denseLogLikelihood.h"

#include <Eigen/Dense>
#include <cmath>
#include <cstdlib>
#include <vector>

double denseLogLikelihood(const posteriorFixtures::Problem& s, double a, double depthPrecision)
{
    const size_t P = size_t(s.P), F = size_t(s.F), K = size_t(s.K);
    // One entry per observed coordinate: its frame, its deviation from the
    // mean R_f H0_p + t_f, and its loadings (R_f Hk_p)_row on the K coefficients.
    std::vector<size_t> frameOf;
    std::vector<double> deviation;
    std::vector<std::vector<double>> loadings;
    std::vector<double> noise;
    for (size_t f = 0; f < F; ++f) {
        for (size_t p = 0; p < P; ++p) {
            const double* w = s.W.data() + 2 * (p + P * f);
            // A NaN in either coordinate drops both, so a point adds two entries or none.
            if (std::isnan(w[0]) || std::isnan(w[1])) continue;
            for (size_t row = 0; row < 2; ++row) {
                const double* camera = s.cameraRows.data() + f + F * row;  // R_f(row, c) at camera[2F c]
                const auto project = [&](size_t block) {
                    double sum = 0.0;
                    for (size_t c = 0; c < 3; ++c) sum += camera[2 * F * c] * s.basis[c + 3 * (p + P * block)];
                    return sum;
                };
                std::vector<double> m(K);
                for (size_t k = 0; k < K; ++k) m[k] = project(k + 1);
                frameOf.push_back(f);
                deviation.push_back(w[row] - s.translations[2 * f + row] - project(0));
                loadings.push_back(m);
                noise.push_back(s.noiseVariance);
            }
        }
        // Depth entries do not depend on W: a point that is missing in this frame still adds one.
        if (depthPrecision > 0) {
            double r[2][3], d[3];
            for (size_t row = 0; row < 2; ++row)
                for (size_t c = 0; c < 3; ++c) r[row][c] = s.cameraRows[f + F * row + 2 * F * c];
            // Cross product by cyclic indices: rows (1, 0, 0) and (0, 1, 0) give d = (0, 0, 1). It
            // is not normalised, so scaled camera rows scale d too.
            for (size_t c = 0; c < 3; ++c) d[c] = r[0][(c + 1) % 3] * r[1][(c + 2) % 3] - r[0][(c + 2) % 3] * r[1][(c + 1) % 3];
            for (size_t p = 0; p < P; ++p) {
                const auto along = [&](size_t block) {
                    double sum = 0.0;
                    for (size_t c = 0; c < 3; ++c) sum += d[c] * s.basis[c + 3 * (p + P * block)];
                    return sum;
                };
                std::vector<double> m(K);
                for (size_t k = 0; k < K; ++k) m[k] = along(k + 1);
                frameOf.push_back(f);
                // The observed depth is 0 and no translation enters, so the deviation is minus the
                // mean.
                deviation.push_back(-along(0));
                loadings.push_back(m);
                noise.push_back(1.0 / depthPrecision);
            }
        }
    }
    const Eigen::Index n = Eigen::Index(deviation.size());
    Eigen::MatrixXd covariance(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            // Signed subtraction, since a size_t difference would wrap when j's frame is the later
            // one.
            const long lag = std::labs(long(frameOf[size_t(i)]) - long(frameOf[size_t(j)]));
            double dot = 0.0;
            for (size_t k = 0; k < K; ++k) dot += loadings[size_t(i)][k] * loadings[size_t(j)][k];
            // pow(0, 0) is 1, so a = 0 keeps the correlation within a frame and removes it between
            // frames.
            covariance(i, j) = (i == j ? noise[size_t(i)] : 0.0) + std::pow(a, double(lag)) * dot;
        }
    }
    const Eigen::VectorXd d = Eigen::Map<const Eigen::VectorXd>(deviation.data(), n);
    const Eigen::LLT<Eigen::MatrixXd> factor(covariance);
    // With covariance = L L', log det is twice the sum of log L_ii; summing logs avoids the
    // overflow or underflow of a product of n pivots.
    const double logDeterminant = 2.0 * factor.matrixL().toDenseMatrix().diagonal().array().log().sum();
    const double quadratic = d.dot(factor.solve(d));
    const double pi = 3.14159265358979323846;
    return -0.5 * (double(n) * std::log(2.0 * pi) + logDeterminant + quadratic);
}
