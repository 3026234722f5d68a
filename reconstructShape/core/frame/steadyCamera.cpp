#include "reconstructShape/core/frame/frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Gauss-Newton steps at most; the central differences' step; the smallest
// step and the smallest relative fall of the sum that go on.
const int stepLimit = 50;
const int halvingLimit = 30;
const double differenceStep = 1e-6;
const double smallestStep = 1e-13;
const double smallestFall = 1e-15;
// The path is taken when the cameras stray from it, on average, by at most
// this part of the shapes' own relative deformation.
const double strayLimit = 0.5;

using Matrix3 = Eigen::Matrix3d;
using Vector3 = Eigen::Vector3d;
using ConstMatrix3 = Eigen::Map<const Matrix3>;

Matrix3 crossMatrix(const Vector3& w)
{
    Matrix3 K;
    K << 0, -w(2), w(1), w(2), 0, -w(0), -w(1), w(0), 0;
    return K;
}

// exp([w]) by Rodrigues' formula, its coefficients by their series near 0.
Matrix3 rotationOf(const Vector3& w)
{
    const double t = w.norm();
    double a = 0, b = 0;
    if (t < 1e-4) {
        a = 1 - t * t / 6;
        b = 0.5 - t * t / 24;
    } else {
        a = std::sin(t) / t;
        b = (1 - std::cos(t)) / (t * t);
    }
    const Matrix3 K = crossMatrix(w);
    return Matrix3::Identity() + a * K + b * K * K;
}

struct PathFit {
    const double* cameras;  // C_f, 3 x 3 x F
    size_t frames;
    double* steps;  // exp(f [w]), 3 x 3 x F
    Eigen::JacobiSVD<Matrix3>* svd;
};

// residuals (9F) <- C_f - P_0 exp(f [w]) with the best P_0 for w, which
// *start receives. Returns the sum of their squares.
double pathResiduals(const PathFit& fit, const Vector3& w, double* residuals, Matrix3* start)
{
    Matrix3 sum = Matrix3::Zero();
    for (size_t f = 0; f < fit.frames; ++f) {
        Eigen::Map<Matrix3> step(fit.steps + 9 * f);
        step = rotationOf(static_cast<double>(f) * w);
        sum += ConstMatrix3(fit.cameras + 9 * f) * step.transpose();
    }
    *start = properRotation(sum, fit.svd);
    double cost = 0;
    for (size_t f = 0; f < fit.frames; ++f) {
        Eigen::Map<Matrix3> residual(residuals + 9 * f);
        residual = ConstMatrix3(fit.cameras + 9 * f) - *start * ConstMatrix3(fit.steps + 9 * f);
        cost += residual.squaredNorm();
    }
    return cost;
}

// The mean over frames of ||x_f - m|| / ||m|| (Frobenius), x_f frame f's
// shape centred on its points' mean, m the mean of the x_f; mean (3P) is
// scratch.
double meanDeformation(const double* shapes, size_t P, size_t F, double* mean)
{
    std::fill(mean, mean + 3 * P, 0.0);
    for (size_t f = 0; f < F; ++f) {
        const Eigen::Map<const Eigen::Matrix3Xd> X(shapes + 3 * P * f, 3, static_cast<Eigen::Index>(P));
        const Vector3 centre = X.rowwise().mean();
        Eigen::Map<Eigen::Matrix3Xd> M(mean, 3, static_cast<Eigen::Index>(P));
        M += X.colwise() - centre;
    }
    Eigen::Map<Eigen::Matrix3Xd> M(mean, 3, static_cast<Eigen::Index>(P));
    M /= static_cast<double>(F);
    const double size = M.norm();
    double sum = 0;
    for (size_t f = 0; f < F; ++f) {
        const Eigen::Map<const Eigen::Matrix3Xd> X(shapes + 3 * P * f, 3, static_cast<Eigen::Index>(P));
        const Vector3 centre = X.rowwise().mean();
        sum += ((X.colwise() - centre) - M).norm() / size;
    }
    return sum / static_cast<double>(F);
}

}  // namespace

bool steadyCamera(double* shapes, double* quaternions, int32_t P, int32_t F, double* rotations, double* turn)
{
    std::fill(turn, turn + 3, std::numeric_limits<double>::quiet_NaN());
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    size_t entries = 0, values = 0, rotationValues = 0, jacobianValues = 0;
    if (!sizeProduct(points, frames, &entries) || !sizeProduct(entries, 3, &values) ||
        !sizeProduct(frames, 9, &rotationValues) || !sizeProduct(rotationValues, 3, &jacobianValues)) {
        return false;
    }
    if (frames < 2) return true;
    const size_t frameValues = 3 * points;
    if (std::equal(shapes + frameValues, shapes + values, shapes, shapes + values - frameValues)) return true;
    for (size_t k = 0; k < values; ++k)
        if (!std::isfinite(shapes[k])) return true;
    for (size_t k = 0; k < 4 * frames; ++k)
        if (!std::isfinite(quaternions[k])) return true;
    try {
        std::vector<double> cameras(rotationValues), steps(rotationValues), residuals(rotationValues);
        std::vector<double> trial(rotationValues), plus(rotationValues), minus(rotationValues);
        std::vector<double> jacobian(jacobianValues), rows(6 * frames), mean(3 * points);

        // C_f: the two camera rows and their cross product.
        cameraRowsFromQuaternions(quaternions, F, rows.data());
        for (size_t f = 0; f < frames; ++f)
            Eigen::Map<Matrix3>(cameras.data() + 9 * f) = cameraRotation(rows.data(), F, static_cast<int32_t>(f));

        // The mean step, then Gauss-Newton on w.
        Eigen::JacobiSVD<Matrix3> svd;
        Matrix3 stepSum = Matrix3::Zero();
        for (size_t f = 0; f + 1 < frames; ++f)
            stepSum += ConstMatrix3(cameras.data() + 9 * f).transpose() * ConstMatrix3(cameras.data() + 9 * (f + 1));
        const Eigen::AngleAxisd meanStep(properRotation(stepSum, &svd));
        Vector3 w = meanStep.angle() * meanStep.axis();
        const PathFit fit{cameras.data(), frames, steps.data(), &svd};
        Matrix3 start;
        double cost = pathResiduals(fit, w, residuals.data(), &start);
        Eigen::Map<Eigen::MatrixXd> J(jacobian.data(), static_cast<Eigen::Index>(rotationValues), 3);
        const Eigen::Map<const Eigen::VectorXd> r(residuals.data(), static_cast<Eigen::Index>(rotationValues));
        for (int made = 0; made < stepLimit && cost > 0; ++made) {
            Matrix3 unused;
            for (int i = 0; i < 3; ++i) {
                Vector3 e = Vector3::Zero();
                e(i) = differenceStep;
                pathResiduals(fit, w + e, plus.data(), &unused);
                pathResiduals(fit, w - e, minus.data(), &unused);
                for (size_t k = 0; k < rotationValues; ++k)
                    J(static_cast<Eigen::Index>(k), i) = (plus[k] - minus[k]) / (2 * differenceStep);
            }
            const Matrix3 normal = J.transpose() * J;
            const Vector3 step = -normal.ldlt().solve(J.transpose() * r);
            if (!step.allFinite()) break;
            double length = 1, next = cost;
            int halvings = 0;
            for (; halvings < halvingLimit; ++halvings, length /= 2) {
                next = pathResiduals(fit, w + length * step, trial.data(), &unused);
                if (next < cost) break;
            }
            if (halvings == halvingLimit) break;
            w += length * step;
            std::copy(trial.begin(), trial.end(), residuals.begin());
            const bool settled = length * step.norm() < smallestStep || cost - next <= smallestFall * cost;
            cost = next;
            if (settled) break;
        }
        cost = pathResiduals(fit, w, residuals.data(), &start);
        if (!w.allFinite() || !start.allFinite() || !std::isfinite(cost)) return true;

        // Taken only when the cameras stray from the path by little against
        // what the shapes deform: a deformation of relative size d can pass
        // for a turn of about d radians, so a frame's turn is known only to
        // that. stray_f = ||H_f - I|| / sqrt(2) = 2 sin(angle / 2).
        double stray = 0;
        for (size_t f = 0; f < frames; ++f) {
            const Matrix3 H = (start * ConstMatrix3(steps.data() + 9 * f)).transpose() *
                              ConstMatrix3(cameras.data() + 9 * f);
            stray += (H - Matrix3::Identity()).norm() / std::sqrt(2.0);
        }
        stray /= static_cast<double>(frames);
        if (!(stray <= strayLimit * meanDeformation(shapes, points, frames, mean.data()))) return true;

        // Cameras onto the path, shapes turned with them.
        for (size_t f = 0; f < frames; ++f) {
            const Matrix3 path = start * ConstMatrix3(steps.data() + 9 * f);
            const Matrix3 H = path.transpose() * ConstMatrix3(cameras.data() + 9 * f);
            for (size_t p = 0; p < points; ++p) {
                Eigen::Map<Vector3> point(shapes + 3 * (points * f + p));
                point = (H * point).eval();
            }
            Eigen::Map<Matrix3> rotation(rotations + 9 * f);
            rotation = (H * rotation).eval();
            double q[4];
            quaternionOfRotation(path, q);
            double* given = quaternions + 4 * f;
            const double side = q[0] * given[0] + q[1] * given[1] + q[2] * given[2] + q[3] * given[3];
            for (int c = 0; c < 4; ++c) given[c] = side < 0 ? -q[c] : q[c];
        }
        unitQuaternions(quaternions, F, quaternions);
        for (int i = 0; i < 3; ++i) turn[i] = w(i);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
