/*
 * Builds the motion factor that a factorization start works from. startMotion chooses the column
 * count and sizes the buffer, trackMotion fills it with scaled left singular vectors, and
 * startMotion then rescales the whole factor.
 */
#include "reconstructShape/core/start/start.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "reconstructShape/core/numerics/numerics.h"

bool trackMotion(const double* tracks, int32_t P, int32_t F, int32_t n, double* motion)
{
    const size_t rows = 2 * static_cast<size_t>(F);
    const size_t points = static_cast<size_t>(P);
    try {
        // n must not exceed min(2F, P), or the scaling loop below reads past the end of values.
        std::vector<double> values(std::min(rows, points));
        if (!leftSingularVectors(tracks, rows, points, static_cast<size_t>(n), nullptr, motion, values.data()))
            return false;
        Eigen::Map<Eigen::MatrixXd> U(motion, static_cast<Eigen::Index>(rows), n);
        fixColumnSigns(U);
        for (Eigen::Index k = 0; k < n; ++k) U.col(k) *= std::sqrt(values[static_cast<size_t>(k)]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// n is three columns per basis shape, capped by the largest rank the tracks can have: 4 shapes
// with F = 5 and P = 40 give min(12, 10, 40) = 10.
bool startMotion(const double* tracks, int32_t P, int32_t F, int32_t shapes, int32_t* n, std::vector<double>* motion)
{
    *n = static_cast<int32_t>(std::min<int64_t>(3 * int64_t(shapes), std::min<int64_t>(2 * int64_t(F), P)));
    try {
        motion->assign(2 * size_t(F) * size_t(*n), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!trackMotion(tracks, P, F, *n, motion->data())) return false;
    // Unit mean frame norm: the costs do not depend on the scale, but their
    // minimisers' first steps do.
    Eigen::Map<Eigen::MatrixXd> M(motion->data(), 2 * Eigen::Index(F), *n);
    // The squared entries then sum to F: with F = 4 and a squared norm of 36, the divisor is
    // sqrt(9) = 3.
    M /= std::sqrt(M.squaredNorm() / static_cast<double>(F));
    return true;
}
