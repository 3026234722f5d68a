/*
 * Builds a candidate state from a fixed one, so the stage's line search can halve a step and try
 * again from the same start. Positive or bounded parameters move in log or atanh coordinates, and
 * rotations by composition, so additive steps still give valid values.
 */
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

void moveState(const PathState& from, const double* step, int32_t P, int32_t F, bool temporalPrior, PathState* to)
{
    copyPathState(from, to);
    const size_t frames = static_cast<size_t>(F);
    const ParameterLayout layout = parameterLayout(P, F, from.modes);
    for (size_t i = 0; i < layout.rotations; ++i) to->basis[i] = from.basis[i] + step[i];
    for (size_t f = 0; f < frames; ++f) {
        const double* omega = step + layout.rotations + 3 * f;
        const double angle = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
        // A zero increment has no axis and would divide by zero; that frame keeps the quaternion
        // and rows copied above.
        if (angle > 0) {
            const Eigen::Vector3d axis(omega[0] / angle, omega[1] / angle, omega[2] / angle);
            const Eigen::Matrix3d turned =
                Eigen::AngleAxisd(angle, axis).toRotationMatrix() * cameraRotation(from.cameraRows.data(), F, static_cast<int32_t>(f));
            double q[4];
            quaternionOfRotation(turned, q);
            // The sign that keeps the frame's quaternion near its last one.
            const double* last = from.Q.data() + 4 * f;
            const double dot = q[0] * last[0] + q[1] * last[1] + q[2] * last[2] + q[3] * last[3];
            // q and -q are the same rotation, so flipping the sign changes only continuity.
            const double sign = dot < 0 ? -1.0 : 1.0;
            double* own = to->Q.data() + 4 * f;
            for (int c = 0; c < 4; ++c) own[c] = sign * q[c];
            double rows[6];
            cameraRowsFromQuaternions(own, 1, rows);
            for (size_t c = 0; c < 3; ++c) {
                // Column c starts at 2F * c: with F = 4, f = 1, c = 2 the two entries are 17 and
                // 21.
                to->cameraRows[f + 2 * frames * c] = rows[2 * c];
                to->cameraRows[frames + f + 2 * frames * c] = rows[2 * c + 1];
            }
        }
        to->translations[2 * f] = from.translations[2 * f] + step[layout.translations + 2 * f];
        to->translations[2 * f + 1] = from.translations[2 * f + 1] + step[layout.translations + 2 * f + 1];
    }
    to->noiseVariance = maxIgnoringNaN(from.noiseVariance * std::exp(step[layout.logNoise]), 1e-14);
    if (temporalParameter(from, F, temporalPrior)) {
        const double limit = std::atanh(0.9999);
        // The inner cap keeps atanh finite at a = 1. From a = 0.5 (eta about 0.549), a step of -1
        // clamps to eta = 0, so a = 0.
        const double eta = std::min(std::max(std::atanh(std::min(from.a, 0.9999)) + step[layout.temporal], 0.0), limit);
        to->a = std::min(std::tanh(eta), 0.9999);
    }
}
