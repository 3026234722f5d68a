#include <Eigen/Geometry>
#include <cmath>
#include <cstddef>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

Eigen::Matrix3d crossMatrix(const Eigen::Vector3d& v)
{
    Eigen::Matrix3d m;
    m << 0, -v(2), v(1), v(2), 0, -v(0), -v(1), v(0), 0;
    return m;
}

// The rotation vector of D (its angle times its axis).
Eigen::Vector3d rotationVector(const Eigen::Matrix3d& D)
{
    const Eigen::AngleAxisd turn(D);
    return turn.angle() * turn.axis();
}

// The inverse of SO(3)'s left Jacobian at v: log(exp(e) exp(v)) = v + J e
// to first order in e.
Eigen::Matrix3d inverseLeftJacobian(const Eigen::Vector3d& v)
{
    const double t = v.norm();
    const Eigen::Matrix3d V = crossMatrix(v);
    // 1/t^2 - (1 + cos t) / (2 t sin t), by its series near 0.
    const double c = t < 1e-4 ? 1.0 / 12 + t * t / 720 : 1 / (t * t) - (1 + std::cos(t)) / (2 * t * std::sin(t));
    return Eigen::Matrix3d::Identity() - 0.5 * V + c * V * V;
}

}  // namespace

double cameraMotionPrior(const double* cameraRows, int32_t F, double precision, double* gradient)
{
    if (F < 3 || !(precision > 0)) return 0;
    const size_t frames = static_cast<size_t>(F);
    // Frame f's turn to the next, D_f = R_{f+1} R_f', as the vector v_f; the
    // prior's slope along each v_f (c) is gathered first, then taken to the
    // frames' own turns: a turn e_f of frame f (R_f <- exp(e_f) R_f) moves v_f
    // by J_f (e_{f+1} - D_f e_f).
    double value = 0;
    Eigen::Matrix3d previous = cameraRotation(cameraRows, F, 0);
    Eigen::Matrix3d current = cameraRotation(cameraRows, F, 1);
    Eigen::Matrix3d D = current * previous.transpose();
    Eigen::Vector3d v = rotationVector(D);
    Eigen::Vector3d slope = Eigen::Vector3d::Zero();  // c for v_f, still gathering
    for (size_t f = 0; f + 1 < frames; ++f) {
        Eigen::Matrix3d nextD = Eigen::Matrix3d::Identity();
        Eigen::Vector3d nextV = Eigen::Vector3d::Zero();
        Eigen::Vector3d nextSlope = Eigen::Vector3d::Zero();
        if (f + 2 < frames) {
            const Eigen::Matrix3d next = cameraRotation(cameraRows, F, static_cast<int32_t>(f + 2));
            nextD = next * current.transpose();
            nextV = rotationVector(nextD);
            const Eigen::Vector3d change = nextV - v;
            value -= 0.5 * precision * change.squaredNorm();
            slope += precision * change;
            nextSlope = -precision * change;
            current = next;
        }
        if (gradient != nullptr) {
            const Eigen::Vector3d g = inverseLeftJacobian(v).transpose() * slope;
            const Eigen::Vector3d h = D.transpose() * g;
            for (int r = 0; r < 3; ++r) {
                gradient[3 * (f + 1) + r] += g(r);
                gradient[3 * f + r] -= h(r);
            }
        }
        D = nextD;
        v = nextV;
        slope = nextSlope;
    }
    return value;
}

double cameraTurnChange(const double* cameraRows, int32_t F)
{
    if (F < 3) return 0;
    // The prior at precision 1 is -1/2 the sum of the changes' squares.
    const double squares = -2 * cameraMotionPrior(cameraRows, F, 1.0, nullptr);
    return std::sqrt(squares / static_cast<double>(F - 2));
}
