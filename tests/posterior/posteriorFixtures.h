// Test data for the mode posterior: frames of a random basis seen by random
// cameras with noise, some points not observed, and the inputs' layouts.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace posteriorFixtures {

// The inputs of one call, column-major as the host holds them.
struct Problem {
    int32_t P = 0, F = 0, K = 0;
    std::vector<double> W;             // 2 x P x F, NaN where not observed
    std::vector<double> cameraRows;    // 2F x 3
    std::vector<double> basis;         // 3 x P x (K+1)
    std::vector<double> translations;  // 2 x F
    double noiseVariance = 0.0;
};

// W(r, p, f) and the two rows of frame f's camera, R(r, c).
inline double& wAt(Problem& s, int r, int32_t p, int32_t f) { return s.W[r + 2 * (size_t(p) + size_t(s.P) * f)]; }
inline double& cameraAt(Problem& s, int32_t f, int r, int c) { return s.cameraRows[f + size_t(s.F) * r + 2 * size_t(s.F) * c]; }

// Frames of the basis under random rotations and translations, with
// coefficients from the prior and noise of deviation `noise`; a point is
// left unobserved with probability `missing` (one of its coordinates NaN,
// or both), and every frame in `emptyFrames` observes no point.
inline Problem makeProblem(int32_t P, int32_t F, int32_t K, double missing, unsigned seed, double noise = 0.1,
                           const std::vector<int32_t>& emptyFrames = {})
{
    Problem s;
    s.P = P;
    s.F = F;
    s.K = K;
    s.noiseVariance = noise > 0 ? noise * noise : 0.01;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    s.basis.resize(3 * size_t(P) * (K + 1));
    for (double& h : s.basis) h = gauss(rng);
    s.cameraRows.resize(6 * size_t(F));
    s.translations.resize(2 * size_t(F));
    s.W.resize(2 * size_t(P) * F);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int32_t f = 0; f < F; ++f) {
        double q[4], n = 0.0;
        for (double& v : q) { v = gauss(rng); n += v * v; }
        for (double& v : q) v /= std::sqrt(n);
        const double a = q[0], b = q[1], c = q[2], d = q[3];
        const double R[2][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                                {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)}};
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col) cameraAt(s, f, r, col) = R[r][col];
        for (int r = 0; r < 2; ++r) s.translations[2 * size_t(f) + r] = 3.0 * gauss(rng);
        std::vector<double> z(K);
        for (double& v : z) v = gauss(rng);
        bool empty = false;
        for (int32_t e : emptyFrames) empty = empty || e == f;
        for (int32_t p = 0; p < P; ++p) {
            double x[3];
            for (int i = 0; i < 3; ++i) {
                x[i] = s.basis[i + 3 * size_t(p)];
                for (int32_t k = 0; k < K; ++k) x[i] += z[k] * s.basis[i + 3 * (size_t(p) + size_t(P) * (k + 1))];
            }
            for (int r = 0; r < 2; ++r)
                wAt(s, r, p, f) = R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2] + s.translations[2 * size_t(f) + r] +
                                  noise * gauss(rng);
            const double u = uniform(rng);
            if (empty || u < missing / 3) {
                wAt(s, 0, p, f) = wAt(s, 1, p, f) = nan;
            } else if (u < 2 * missing / 3) {
                wAt(s, 0, p, f) = nan;
            } else if (u < missing) {
                wAt(s, 1, p, f) = nan;
            }
        }
    }
    return s;
}

}  // namespace posteriorFixtures
