// Test data for the rotation sweep: synthetic frames, their moments formed
// by plain loops, and projections computed by quaternion products, so that
// the module's closed forms are checked against independent arithmetic.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace rotationFixtures {

using Quat = std::array<double, 4>;

// Hamilton product a * b, scalar part first.
inline Quat multiply(const Quat& a, const Quat& b)
{
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// The first two rows of the rotation of q/|q| (v -> q v conj(q) / |q|^2), column-major 2 x 3.
inline std::array<double, 6> projectionOf(const Quat& q)
{
    const double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const Quat conj = {q[0], -q[1], -q[2], -q[3]};
    std::array<double, 6> pi{};
    for (int c = 0; c < 3; ++c) {
        Quat axis = {0, 0, 0, 0};
        axis[1 + c] = 1.0;
        const Quat image = multiply(multiply(q, axis), conj);
        pi[2 * c] = image[1] / n;
        pi[2 * c + 1] = image[2] / n;
    }
    return pi;
}

inline Quat normalised(Quat q)
{
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= n;
    return q;
}

// One frame's moments: energy = ||W||^2, shapeScatter = S S', crossScatter = W S'.
struct Moments {
    double energy = 0.0;
    std::array<double, 9> shapeScatter{};
    std::array<double, 6> crossScatter{};
};

inline Moments momentsOf(const double* W, const double* S, int32_t P)
{
    Moments m;
    for (int32_t p = 0; p < P; ++p) {
        for (int r = 0; r < 2; ++r) m.energy += W[2 * p + r] * W[2 * p + r];
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) m.shapeScatter[a + 3 * b] += S[3 * p + a] * S[3 * p + b];
            for (int r = 0; r < 2; ++r) m.crossScatter[r + 2 * a] += W[2 * p + r] * S[3 * p + a];
        }
    }
    return m;
}

// ||W - Pi(q) S||^2 summed point by point.
inline double directCost(const Quat& q, const double* W, const double* S, int32_t P)
{
    const std::array<double, 6> pi = projectionOf(q);
    double sum = 0.0;
    for (int32_t p = 0; p < P; ++p) {
        for (int r = 0; r < 2; ++r) {
            const double x = pi[r] * S[3 * p] + pi[r + 2] * S[3 * p + 1] + pi[r + 4] * S[3 * p + 2];
            const double e = W[2 * p + r] - x;
            sum += e * e;
        }
    }
    return sum;
}

// A sequence of F frames of P points: Gaussian shapes of the given scale
// seen through a slowly turning camera (true quaternions in truth), with
// measurement noise of the given size.
struct Sequence {
    int32_t P = 0, F = 0;
    std::vector<double> W, S;
    std::vector<Quat> truth;
    Moments moments(int32_t f) const { return momentsOf(&W[2 * size_t(P) * f], &S[3 * size_t(P) * f], P); }
};

inline Sequence makeSequence(int32_t P, int32_t F, unsigned seed, double scale = 1.0, double noise = 0.0,
                             double turn = 0.05)
{
    Sequence s;
    s.P = P;
    s.F = F;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    s.W.assign(2 * size_t(P) * F, 0.0);
    s.S.assign(3 * size_t(P) * F, 0.0);
    const Quat base = normalised({gauss(rng), gauss(rng), gauss(rng), gauss(rng)});
    for (int32_t f = 0; f < F; ++f) {
        const double angle = turn * f;
        const Quat step = {std::cos(angle), 0.48 * std::sin(angle), 0.6 * std::sin(angle), 0.64 * std::sin(angle)};
        const Quat q = normalised(multiply(step, base));
        s.truth.push_back(q);
        const std::array<double, 6> pi = projectionOf(q);
        for (int32_t p = 0; p < P; ++p) {
            double* X = &s.S[3 * (size_t(P) * f + p)];
            for (int r = 0; r < 3; ++r) X[r] = scale * gauss(rng);
            double* x = &s.W[2 * (size_t(P) * f + p)];
            for (int r = 0; r < 2; ++r) x[r] = pi[r] * X[0] + pi[r + 2] * X[1] + pi[r + 4] * X[2] + noise * gauss(rng);
        }
    }
    return s;
}

// The truth of every frame moved by a random perturbation of the given size.
inline std::vector<double> perturbedStarts(const Sequence& s, double size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> q0;
    for (const Quat& q : s.truth) {
        for (double v : q) q0.push_back(v + size * gauss(rng));
    }
    return q0;
}

}  // namespace rotationFixtures
