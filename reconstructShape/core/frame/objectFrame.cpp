#include "reconstructShape/core/frame/frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Rounds of reweighting at most, and the relative fall of sum_p d_p below
// which the rounds stop.
const int32_t roundLimit = 100;
const double smallestFall = 1e-12;
// The weights' floor relative to the largest deformation: 1 / d_p stays
// finite for a point that holds still.
const double relativeFloor = 1e-6;

using Matrix3 = Eigen::Matrix3d;
using ConstMatrix3 = Eigen::Map<const Matrix3>;
using ConstVector3 = Eigen::Map<const Eigen::Vector3d>;

// mean (3 x P) <- the mean over frames of G_f x_fp; deformation (P) <- d_p.
// Returns sum_p d_p.
double deformationOf(const double* centred, const double* G, size_t P, size_t F, double* mean,
                     double* deformation)
{
    std::fill(mean, mean + 3 * P, 0.0);
    for (size_t f = 0; f < F; ++f) {
        const ConstMatrix3 rotation(G + 9 * f);
        for (size_t p = 0; p < P; ++p) {
            const Eigen::Vector3d y = rotation * ConstVector3(centred + 3 * (P * f + p));
            for (int i = 0; i < 3; ++i) mean[3 * p + i] += y(i);
        }
    }
    for (size_t k = 0; k < 3 * P; ++k) mean[k] /= static_cast<double>(F);
    std::fill(deformation, deformation + P, 0.0);
    for (size_t f = 0; f < F; ++f) {
        const ConstMatrix3 rotation(G + 9 * f);
        for (size_t p = 0; p < P; ++p) {
            const Eigen::Vector3d r = rotation * ConstVector3(centred + 3 * (P * f + p)) - ConstVector3(mean + 3 * p);
            deformation[p] += r.squaredNorm();
        }
    }
    double sum = 0;
    for (size_t p = 0; p < P; ++p) {
        deformation[p] = std::sqrt(deformation[p]);
        sum += deformation[p];
    }
    return sum;
}

void setIdentities(double* G, size_t F)
{
    for (size_t f = 0; f < F; ++f) Eigen::Map<Matrix3>(G + 9 * f).setIdentity();
}

}  // namespace

bool objectFrame(double* shapes, double* quaternions, int32_t P, int32_t F, double* rotations, int32_t* rounds)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    size_t entries = 0, values = 0, pointValues = 0, rotationValues = 0;
    if (!sizeProduct(points, frames, &entries) || !sizeProduct(entries, 3, &values) ||
        !sizeProduct(points, 3, &pointValues) || !sizeProduct(frames, 9, &rotationValues)) {
        return false;
    }
    try {
        std::vector<double> centred(values), mean(pointValues), deformation(points), weights(points);
        std::vector<double> previous(rotationValues);
        double* G = rotations;
        setIdentities(G, frames);
        if (rounds) *rounds = 0;
        for (size_t k = 0; k < values; ++k)
            if (!std::isfinite(shapes[k])) return true;

        // Every frame's shape centred on its points' mean.
        for (size_t f = 0; f < frames; ++f) {
            double centre[3] = {0, 0, 0};
            for (size_t p = 0; p < points; ++p)
                for (int i = 0; i < 3; ++i) centre[i] += shapes[3 * (points * f + p) + i];
            for (int i = 0; i < 3; ++i) centre[i] /= static_cast<double>(points);
            for (size_t p = 0; p < points; ++p)
                for (int i = 0; i < 3; ++i) {
                    const size_t k = 3 * (points * f + p) + i;
                    centred[k] = shapes[k] - centre[i];
                }
        }
        // Frames all alike have no deformation to lessen (their mean, a sum
        // over frames divided by F, need not round to themselves).
        if (std::equal(centred.begin() + 3 * points, centred.end(), centred.begin(), centred.end() - 3 * points))
            return true;
        double cost = deformationOf(centred.data(), G, points, frames, mean.data(), deformation.data());
        if (!(cost > 0) || !std::isfinite(cost)) return true;

        // Iteratively reweighted generalized Procrustes. Each round lowers
        // sum_p w_p sum_f ||G_f x_fp - m_p||^2, which with w_p = 1 / d_p
        // bounds sum_p d_p from above, touching it at the current
        // rotations: the sum falls from round to round, but for rounding
        // and the floor, and the rotations of the lowest sum are kept.
        Eigen::JacobiSVD<Matrix3> svd;
        int32_t made = 0;
        while (made < roundLimit) {
            const double largest = *std::max_element(deformation.begin(), deformation.end());
            for (size_t p = 0; p < points; ++p) weights[p] = 1 / std::max(deformation[p], relativeFloor * largest);
            std::copy(G, G + rotationValues, previous.begin());
            for (size_t f = 0; f < frames; ++f) {
                Matrix3 A = Matrix3::Zero();
                for (size_t p = 0; p < points; ++p) {
                    A += (weights[p] * ConstVector3(mean.data() + 3 * p)) *
                         ConstVector3(centred.data() + 3 * (points * f + p)).transpose();
                }
                Eigen::Map<Matrix3>(G + 9 * f) = properRotation(A, &svd);
            }
            ++made;
            const double next = deformationOf(centred.data(), G, points, frames, mean.data(), deformation.data());
            if (!(next <= cost)) {
                std::copy(previous.begin(), previous.end(), G);
                break;
            }
            const bool settled = cost - next <= smallestFall * cost;
            cost = next;
            if (settled) break;
        }
        if (rounds) *rounds = made;

        // The common rotation H that the convention leaves free: H G_f
        // nearest the identity, the largest trace(H sum_f G_f).
        Matrix3 sum = Matrix3::Zero();
        for (size_t f = 0; f < frames; ++f) sum += ConstMatrix3(G + 9 * f);
        const Matrix3 H = properRotation(sum.transpose(), &svd);
        for (size_t f = 0; f < frames; ++f) {
            Eigen::Map<Matrix3> rotation(G + 9 * f);
            rotation = (H * rotation).eval();
        }

        // The shapes turned about the origin, the cameras the other way.
        for (size_t f = 0; f < frames; ++f) {
            const ConstMatrix3 rotation(G + 9 * f);
            for (size_t p = 0; p < points; ++p) {
                Eigen::Map<Eigen::Vector3d> point(shapes + 3 * (points * f + p));
                point = (rotation * point).eval();
            }
            double g[4];
            quaternionOfRotation(rotation, g);
            double* q = quaternions + 4 * f;
            const double a0 = q[0], a1 = q[1], a2 = q[2], a3 = q[3];
            const double b0 = g[0], b1 = -g[1], b2 = -g[2], b3 = -g[3];
            q[0] = a0 * b0 - a1 * b1 - a2 * b2 - a3 * b3;
            q[1] = a0 * b1 + a1 * b0 + a2 * b3 - a3 * b2;
            q[2] = a0 * b2 - a1 * b3 + a2 * b0 + a3 * b1;
            q[3] = a0 * b3 + a1 * b2 - a2 * b1 + a3 * b0;
        }
        unitQuaternions(quaternions, F, quaternions);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
