#include <cstddef>

#include <Eigen/Core>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// The basis's spread, sum over the slices k and the points p of h_kp h_kp'
// (3 x 3): the mean shape's and each mode's, whose coefficient has unit
// variance under the coefficients' prior.
Eigen::Matrix3d basisSpread(const PathState& state, int32_t P)
{
    const size_t points = static_cast<size_t>(P);
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    const double* basis = state.basis.data();
    for (size_t k = 0; k < slices; ++k) {
        for (size_t p = 0; p < points; ++p) {
            const double* h = basis + 3 * points * k + 3 * p;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) spread(r, c) += h[r] * h[c];
            }
        }
    }
    return spread;
}

}  // namespace

double addDepthPrior(const PathData& data, const PathState& state, double* gradient)
{
    const double lambda = data.depthPrecision;
    if (!(lambda > 0)) return 0;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const size_t points = static_cast<size_t>(P);
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    const ParameterLayout layout = parameterLayout(P, F, state.modes);
    const Eigen::Matrix3d spread = basisSpread(state, P);

    // Per frame, with d the camera's viewing direction (its rotation's third
    // row), -lambda/2 d' N d; turning the camera by omega on the left moves d
    // by -omega_2 r1 + omega_1 r2.
    Eigen::Matrix3d seen = Eigen::Matrix3d::Zero();  // sum_f d_f d_f'
    double logPrior = 0;
    for (int32_t f = 0; f < F; ++f) {
        const Eigen::Matrix3d Rot = cameraRotation(state.cameraRows.data(), F, f);
        const Eigen::Vector3d d = Rot.row(2).transpose();
        const Eigen::Vector3d Nd = spread * d;
        logPrior -= 0.5 * lambda * d.dot(Nd);
        seen += d * d.transpose();
        if (gradient == nullptr) continue;
        double* omega = gradient + layout.rotations + 3 * static_cast<size_t>(f);
        omega[0] -= lambda * Rot.row(1).dot(Nd);
        omega[1] += lambda * Rot.row(0).dot(Nd);
    }
    if (gradient == nullptr) return logPrior;
    for (size_t k = 0; k < slices; ++k) {
        for (size_t p = 0; p < points; ++p) {
            const size_t at = 3 * points * k + 3 * p;
            const Eigen::Vector3d h(state.basis[at], state.basis[at + 1], state.basis[at + 2]);
            const Eigen::Vector3d pull = lambda * (seen * h);
            for (int c = 0; c < 3; ++c) gradient[at + static_cast<size_t>(c)] -= pull(c);
        }
    }
    return logPrior;
}

void addDepthPriorCurvature(const PathData& data, const PathState& state, double s2, double* basisBlock,
                            double* rotationBlocks)
{
    const double lambda = data.depthPrecision;
    if (!(lambda > 0)) return;
    const int32_t F = data.F;
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    const size_t n = 3 * slices;
    const Eigen::Matrix3d spread = basisSpread(state, data.P);
    Eigen::Matrix3d seen = Eigen::Matrix3d::Zero();
    for (int32_t f = 0; f < F; ++f) {
        const Eigen::Matrix3d Rot = cameraRotation(state.cameraRows.data(), F, f);
        const Eigen::Vector3d d = Rot.row(2).transpose();
        seen += d * d.transpose();
        if (rotationBlocks == nullptr) continue;
        // Gauss-Newton in omega_1 and omega_2, whose moves of d are r2 and
        // -r1; the blocks are in the likelihood's units, times s2.
        const Eigen::Matrix3d M = Rot * spread * Rot.transpose();
        double* B = rotationBlocks + 9 * static_cast<size_t>(f);
        B[0] += s2 * lambda * M(1, 1);
        B[1] -= s2 * lambda * M(1, 0);
        B[3] -= s2 * lambda * M(0, 1);
        B[4] += s2 * lambda * M(0, 0);
    }
    if (basisBlock == nullptr) return;
    for (size_t k = 0; k < slices; ++k) {
        for (size_t c = 0; c < 3; ++c) {
            for (size_t r = 0; r < 3; ++r) {
                basisBlock[(3 * k + r) + n * (3 * k + c)] +=
                    s2 * lambda * seen(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
            }
        }
    }
}
