/*
 * Solves for one 3-D shape by least squares over all frames, using the normal equations. Each
 * point sees the same cameras, so a single 3 x 3 matrix serves them all and is inverted once. The
 * shape array first collects the right-hand sides and is then overwritten point by point with the
 * solution, from which the optional fit is computed.
 */
#include "reconstructShape/core/start/start.h"

#include <cstddef>
#include <new>

#include "reconstructShape/core/numerics/numerics.h"

bool rigidMeanShape(const double* cameraRows, const double* centred, int32_t P, int32_t F, double* shape,
                    double* fit)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t column = 2 * frames;
    // Flipping a frame's rows leaves its products here unchanged; its sign acts only through the
    // right-hand sides.
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    for (size_t f = 0; f < frames; ++f) {
        for (size_t j = 0; j < 3; ++j)
            for (size_t i = 0; i < 3; ++i)
                normal(i, j) += cameraRows[f + i * column] * cameraRows[f + j * column] +
                                cameraRows[frames + f + i * column] * cameraRows[frames + f + j * column];
    }
    Eigen::Map<Eigen::MatrixXd> S(shape, 3, P);
    S.setZero();
    for (size_t p = 0; p < points; ++p) {
        for (size_t f = 0; f < frames; ++f) {
            const double u = centred[2 * (points * f + p)];
            const double v = centred[2 * (points * f + p) + 1];
            for (size_t i = 0; i < 3; ++i)
                S(i, p) += cameraRows[f + i * column] * u + cameraRows[frames + f + i * column] * v;
        }
    }
    try {
        Eigen::Matrix3d inverse;
        // If all 5 frames have rows (1,0,0) and (0,1,0), normal is diag(5,5,0) and its
        // pseudo-inverse diag(0.2,0.2,0), so every depth becomes 0.
        pseudoInverseSolve(normal, Eigen::Matrix3d::Identity(), inverse);
        for (size_t p = 0; p < points; ++p) {
            const Eigen::Vector3d rhs = S.col(p);
            S.col(p) = inverse * rhs;
        }
    } catch (const std::bad_alloc&) {
        // Here shape still holds the right-hand sides, not a solution.
        return false;
    }
    if (fit) {
        for (size_t f = 0; f < frames; ++f) {
            double sumFirst = 0, sumSecond = 0;
            for (size_t p = 0; p < points; ++p) {
                const double* s = shape + 3 * p;
                double first = 0, second = 0;
                for (size_t i = 0; i < 3; ++i) {
                    first += cameraRows[f + i * column] * s[i];
                    second += cameraRows[frames + f + i * column] * s[i];
                }
                sumFirst += first * centred[2 * (points * f + p)];
                sumSecond += second * centred[2 * (points * f + p) + 1];
            }
            // A point tracked at (2, 1) and projected to (-1, 0.5) adds -2 + 0.5 = -1.5, a vote
            // for the other sign.
            fit[f] = sumFirst + sumSecond;
        }
    }
    return true;
}
