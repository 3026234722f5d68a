#include "reconstructShape/core/fit/fit.h"
#include "reconstructShape/core/rotations/rotations.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Point p's mean shape in a frame whose coefficients' means are z:
// H0_p + sum_k z_k Hk_p, the modes added in order.
Eigen::Vector3d pointShape(const double* basis, const double* z, size_t modes, size_t points, size_t p)
{
    Eigen::Vector3d shape(basis[3 * p], basis[3 * p + 1], basis[3 * p + 2]);
    for (size_t k = 0; k < modes; ++k) {
        for (int r = 0; r < 3; ++r) shape(r) += z[k] * basis[3 * points * (k + 1) + 3 * p + r];
    }
    return shape;
}

// A coordinate's variance from its part of the covariance (clamped at 0)
// and the depth's profile: along (the depth's reach into the coordinate)
// times depthStd, squared; Inf wherever an unbounded depth reaches.
double withDepth(double variance, double along, double depthStd)
{
    variance = std::max(variance, 0.0);
    if (std::isinf(depthStd)) return along != 0 ? std::numeric_limits<double>::infinity() : variance;
    return variance + depthStd * depthStd * along * along;
}

}  // namespace

void shapeStd(const double* basis, const double* coeffMeans, const ShapeUncertainty& uncertainty,
              const double* rotations, const double* cameraRows, int32_t P, int32_t F, double* std,
              double* frameDepthStd)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t modes = static_cast<size_t>(uncertainty.modes);
    const size_t slices = modes + 1;
    const size_t n = 3 * slices;
    const size_t sliceValues = 3 * points;
    const Eigen::Vector3d v(uncertainty.depthDirection[0], uncertainty.depthDirection[1],
                            uncertainty.depthDirection[2]);
    const double depthStd = uncertainty.depthStd;
    for (size_t f = 0; f < frames; ++f) {
        const double* z = coeffMeans + modes * f;
        const double* zCovariance = uncertainty.coeffCovariances.data() + modes * modes * f;
        const Eigen::Map<const Eigen::Matrix3d> G(rotations + 9 * f);
        // The camera's viewing direction in the model's frame, and the
        // frame's sums of the variance along it and of the shape's squares.
        const Eigen::Vector3d view = cameraRotation(cameraRows, F, static_cast<int32_t>(f)).row(2).transpose();
        double viewVariance = 0, squares = 0;
        for (size_t p = 0; p < points; ++p) {
            const size_t block = uncertainty.missingPoints[p] > 0 ? p + 1 : 0;
            const double* H = uncertainty.basisCovariances.data() + n * n * block;
            Eigen::Matrix3d C = Eigen::Matrix3d::Zero();
            const Eigen::Vector3d mean = pointShape(basis, z, modes, points, p);
            for (size_t k = 0; k < slices; ++k) {
                const double zk = k == 0 ? 1.0 : z[k - 1];
                for (size_t j = 0; j < slices; ++j) {
                    const double zj = j == 0 ? 1.0 : z[j - 1];
                    // The basis's part: z~_j z~_k Cov(H_j(:, p), H_k(:, p)).
                    for (int c = 0; c < 3; ++c) {
                        for (int r = 0; r < 3; ++r) C(r, c) += zj * zk * H[(3 * j + r) + n * (3 * k + c)];
                    }
                    // The coefficients' part: Cov(z_j, z_k) V_j(:, p) V_k(:, p)'.
                    if (j > 0 && k > 0) {
                        const double s = zCovariance[(j - 1) + modes * (k - 1)];
                        const double* a = basis + sliceValues * j + 3 * p;
                        const double* b = basis + sliceValues * k + 3 * p;
                        for (int c = 0; c < 3; ++c) {
                            for (int r = 0; r < 3; ++r) C(r, c) += s * a[r] * b[c];
                        }
                    }
                }
            }
            // The slow directions' part: each one's change of the point's
            // mean shape, less the turn of all shapes that it holds.
            for (int32_t i = 0; i < uncertainty.slowCount; ++i) {
                const size_t s = static_cast<size_t>(i);
                double change[3];
                slowShapeChange(uncertainty, basis, coeffMeans, P, F, i, p, f, change);
                const Eigen::Vector3d turn(uncertainty.slowTurns.data() + 3 * s);
                const Eigen::Vector3d d = Eigen::Vector3d(change[0], change[1], change[2]) + mean.cross(turn);
                C += uncertainty.slowWeights[s] * (d * d.transpose());
            }
            // The depth's part, along v (u = G v in the returned frame); an
            // unbounded one is Inf wherever it reaches.
            const Eigen::Vector3d u = G * v;
            const double depth = v.dot(mean);
            if (frameDepthStd) {
                viewVariance += withDepth(view.dot(C * view), depth * v.dot(view), depthStd);
                squares += mean.squaredNorm();
            }
            const Eigen::Matrix3d turned = G * C * G.transpose();
            for (int r = 0; r < 3; ++r) {
                std[3 * (p + points * f) + r] = std::sqrt(withDepth(turned(r, r), depth * u(r), depthStd));
            }
        }
        if (frameDepthStd) {
            // A shape of no size has no relative deviation to give: NaN.
            frameDepthStd[f] = squares > 0 ? std::sqrt(viewVariance / static_cast<double>(points)) /
                                                 std::sqrt(squares / (3 * static_cast<double>(points)))
                                           : std::numeric_limits<double>::quiet_NaN();
        }
    }
}

void slowShapeChange(const ShapeUncertainty& uncertainty, const double* basis, const double* coeffMeans, int32_t P,
                     int32_t F, int32_t i, size_t p, size_t f, double* change)
{
    const size_t points = static_cast<size_t>(P);
    const size_t modes = static_cast<size_t>(uncertainty.modes);
    const size_t sliceValues = 3 * points;
    const size_t s = static_cast<size_t>(i);
    const double* b = uncertainty.slowBasis.data() + sliceValues * (modes + 1) * s;
    const double* dz = uncertainty.slowCoefficients.data() + modes * static_cast<size_t>(F) * s + modes * f;
    const double* z = coeffMeans + modes * f;
    // d = b0 + sum_k b_k E z_k + sum_k H_k dz_k at the point.
    for (int r = 0; r < 3; ++r) change[r] = b[3 * p + r];
    for (size_t k = 0; k < modes; ++k) {
        for (int r = 0; r < 3; ++r) {
            const size_t at = sliceValues * (k + 1) + 3 * p + static_cast<size_t>(r);
            change[r] += b[at] * z[k] + basis[at] * dz[k];
        }
    }
}

void removeSlowTurns(const double* basis, const double* coeffMeans, int32_t P, int32_t F,
                     ShapeUncertainty* uncertainty)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t modes = static_cast<size_t>(uncertainty->modes);
    uncertainty->slowTurns.assign(3 * static_cast<size_t>(uncertainty->slowCount), 0.0);
    for (int32_t i = 0; i < uncertainty->slowCount; ++i) {
        // The turn w that best explains the change, d ~ w x s over every
        // point and frame: min sum |d + s x w|^2.
        Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
        Eigen::Vector3d right = Eigen::Vector3d::Zero();
        for (size_t f = 0; f < frames; ++f) {
            const double* z = coeffMeans + modes * f;
            for (size_t p = 0; p < points; ++p) {
                const Eigen::Vector3d mean = pointShape(basis, z, modes, points, p);
                double change[3];
                slowShapeChange(*uncertainty, basis, coeffMeans, P, F, i, p, f, change);
                Eigen::Matrix3d S;  // S w = s x w
                S << 0, -mean(2), mean(1), mean(2), 0, -mean(0), -mean(1), mean(0), 0;
                normal += S.transpose() * S;
                right -= S.transpose() * Eigen::Vector3d(change[0], change[1], change[2]);
            }
        }
        const Eigen::Vector3d turn = normal.ldlt().solve(right);
        if (!turn.allFinite()) continue;
        for (int r = 0; r < 3; ++r) uncertainty->slowTurns[3 * static_cast<size_t>(i) + static_cast<size_t>(r)] = turn(r);
    }
}
