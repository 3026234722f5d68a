/*
 * Builds synthetic tracks whose rotations, shapes and coefficients are known exactly, and helps to
 * judge camera rows against them. makeTracks draws everything from one seeded generator, then
 * projects each frame's shape and stores the same values in two layouts. stackRows brings
 * interleaved rows into the stacked layout that globalTransformFit expects of both its inputs.
 */
#include "tests/core/startFixtures.h"

#include <Eigen/Dense>
#include <cmath>
#include <random>

#include "reconstructShape/core/rotations/rotations.h"

namespace startFixtures {

// The draws come in a fixed order (quaternions, basis, coefficients), so changing their order or
// number changes the data behind every seed. With K = 0 there are no coefficients and each frame
// shows the mean shape.
Tracks makeTracks(int32_t P, int32_t F, int32_t K, unsigned seed, double modeScale)
{
    Tracks t;
    t.P = P;
    t.F = F;
    t.K = K;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    t.Q.resize(4 * size_t(F));
    for (int32_t f = 0; f < F; ++f) {
        double n = 0;
        for (int k = 0; k < 4; ++k) {
            t.Q[4 * f + k] = gauss(rng);
            n += t.Q[4 * f + k] * t.Q[4 * f + k];
        }
        for (int k = 0; k < 4; ++k) t.Q[4 * f + k] /= std::sqrt(n);
    }
    t.cameraRows.resize(6 * size_t(F));
    cameraRowsFromQuaternions(t.Q.data(), F, t.cameraRows.data());
    t.basis.resize(3 * size_t(P) * (K + 1));
    for (int32_t k = 0; k <= K; ++k) {
        double* shape = t.basis.data() + 3 * size_t(P) * k;
        for (int i = 0; i < 3; ++i) {
            double mean = 0;
            for (int32_t p = 0; p < P; ++p) mean += shape[3 * p + i] = gauss(rng);
            // Centring each coordinate over the points gives every projected frame zero mean too,
            // up to rounding.
            for (int32_t p = 0; p < P; ++p) shape[3 * p + i] -= mean / P;
        }
    }
    t.coefficients.resize(size_t(K) * F);
    for (double& c : t.coefficients) c = modeScale * gauss(rng);
    t.centred.resize(2 * size_t(P) * F);
    t.tracks.resize(2 * size_t(P) * F);
    for (int32_t f = 0; f < F; ++f)
        for (int32_t p = 0; p < P; ++p) {
            double s[3];
            for (int i = 0; i < 3; ++i) {
                s[i] = t.basis[3 * p + i];
                for (int32_t k = 0; k < K; ++k)
                    s[i] += t.coefficients[K * size_t(f) + k] * t.basis[3 * size_t(P) * (k + 1) + 3 * p + i];
            }
            for (int r = 0; r < 2; ++r) {
                double v = 0;
                for (int i = 0; i < 3; ++i) v += t.cameraRows[f + r * size_t(F) + 2 * size_t(F) * i] * s[i];
                t.centred[2 * (size_t(P) * f + p) + r] = v;
                t.tracks[2 * size_t(f) + r + 2 * size_t(F) * p] = v;
            }
        }
    return t;
}

std::vector<double> stackRows(const std::vector<double>& interleaved, int32_t F)
{
    std::vector<double> stacked(6 * size_t(F));
    for (int i = 0; i < 3; ++i)
        for (int32_t f = 0; f < F; ++f) {
            // With F = 2, the interleaved rows 0, 1, 2, 3 end up in the order 0, 2, 1, 3.
            stacked[f + 2 * size_t(F) * i] = interleaved[2 * f + 2 * size_t(F) * i];
            stacked[F + f + 2 * size_t(F) * i] = interleaved[2 * f + 1 + 2 * size_t(F) * i];
        }
    return stacked;
}

void globalTransformFit(const std::vector<double>& truth, const std::vector<double>& rows, int32_t F,
                        double* fitError, double* orthogonality)
{
    const Eigen::Map<const Eigen::MatrixXd> T(truth.data(), 2 * F, 3);
    const Eigen::Map<const Eigen::MatrixXd> R(rows.data(), 2 * F, 3);
    // One 3 x 3 G is fitted to all 2F rows at once, so a mismatch that varies by frame stays in
    // fitError, while a common stretch shows in orthogonality.
    const Eigen::Matrix3d G = T.colPivHouseholderQr().solve(R);
    *fitError = (T * G - R).cwiseAbs().maxCoeff();
    *orthogonality = (G.transpose() * G - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff();
}

}  // namespace startFixtures
