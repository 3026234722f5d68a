// Test data for the exact basis solve: the five inputs of basisExact in the
// host's layouts, from random cameras (or one camera for every frame),
// random moments with some uncertainty, and image coordinates that are
// exact images of a random basis plus noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace basisFixtures {

struct BasisProblem {
    int32_t F = 0, P = 0, K = 0;
    std::vector<double> u, v;        // F x P
    std::vector<double> means;       // K x F
    std::vector<double> moments;     // F*K x K
    std::vector<double> cameraRows;  // 2F x 3
};

// The rows of a random rotation: q a random unit quaternion.
inline void randomRows(std::mt19937& rng, double rows[2][3])
{
    std::normal_distribution<double> gauss(0.0, 1.0);
    double q[4], length = 0.0;
    for (double& x : q) {
        x = gauss(rng);
        length += x * x;
    }
    length = std::sqrt(length);
    for (double& x : q) x /= length;
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    const double R[2][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                            {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)}};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) rows[r][k] = R[r][k];
}

// F frames of P points, K modes. staticRows, when given, is every frame's
// camera; otherwise each frame has its own random rotation.
inline BasisProblem makeBasisProblem(int32_t F, int32_t P, int32_t K, unsigned seed, double noise = 0.05,
                                     const double (*staticRows)[3] = nullptr)
{
    BasisProblem s;
    s.F = F;
    s.P = P;
    s.K = K;
    const size_t f0 = size_t(F), p0 = size_t(P), k0 = size_t(K);
    s.u.assign(f0 * p0, 0.0);
    s.v.assign(f0 * p0, 0.0);
    s.means.assign(k0 * f0, 0.0);
    s.moments.assign(f0 * k0 * k0, 0.0);
    s.cameraRows.assign(2 * f0 * 3, 0.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> H(3 * p0 * (k0 + 1));
    for (double& h : H) h = gauss(rng);
    for (size_t f = 0; f < f0; ++f) {
        double rows[2][3];
        if (staticRows) {
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c) rows[r][c] = staticRows[r][c];
        } else {
            randomRows(rng, rows);
        }
        for (size_t c = 0; c < 3; ++c) {
            s.cameraRows[f + 2 * f0 * c] = rows[0][c];
            s.cameraRows[f0 + f + 2 * f0 * c] = rows[1][c];
        }
        double* mu = s.means.data() + k0 * f;
        for (size_t k = 0; k < k0; ++k) mu[k] = gauss(rng);
        // E[z z'] = mu mu' + C C' / K with a random C: positive definite.
        std::vector<double> C(k0 * k0);
        for (double& c : C) c = 0.5 * gauss(rng);
        for (size_t i = 0; i < k0; ++i) {
            for (size_t j = 0; j < k0; ++j) {
                double cc = 0.0;
                for (size_t l = 0; l < k0; ++l) cc += C[i + k0 * l] * C[j + k0 * l];
                s.moments[(f * k0 + i) + f0 * k0 * j] = mu[i] * mu[j] + cc / double(k0) + (i == j ? 0.05 : 0.0);
            }
        }
        for (size_t p = 0; p < p0; ++p) {
            double shape[3];
            for (size_t c = 0; c < 3; ++c) {
                shape[c] = H[3 * p + c];
                for (size_t k = 0; k < k0; ++k) shape[c] += mu[k] * H[(k + 1) * 3 * p0 + 3 * p + c];
            }
            double image[2];
            for (int r = 0; r < 2; ++r) image[r] = rows[r][0] * shape[0] + rows[r][1] * shape[1] + rows[r][2] * shape[2];
            s.u[f + f0 * p] = image[0] + noise * gauss(rng);
            s.v[f + f0 * p] = image[1] + noise * gauss(rng);
        }
    }
    return s;
}

}  // namespace basisFixtures
