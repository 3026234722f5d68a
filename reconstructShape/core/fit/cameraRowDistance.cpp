#include "reconstructShape/core/fit/fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

bool cameraRowDistance(const double* rowsA, const double* rowsB, int32_t F, double* distance)
{
    using Rows = Eigen::Matrix<double, 2, 3>;
    const size_t frames = static_cast<size_t>(F);
    const auto frameRows = [frames](const double* rows, size_t f) {
        Rows out;
        for (size_t r = 0; r < 2; ++r)
            for (size_t j = 0; j < 3; ++j) out(r, j) = rows[r * frames + f + 2 * frames * j];
        return out;
    };
    // The one orthogonal G (a mirror allowed) that best turns A's rows onto
    // B's over all frames: U V' of the SVD of sum_f A_f' B_f.
    Eigen::Matrix3d cross = Eigen::Matrix3d::Zero();
    for (size_t f = 0; f < frames; ++f) cross += frameRows(rowsA, f).transpose() * frameRows(rowsB, f);
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(cross, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d G = svd.matrixU() * svd.matrixV().transpose();
    std::vector<double> errors;
    try {
        errors.resize(frames);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t f = 0; f < frames; ++f) errors[f] = (frameRows(rowsA, f) * G - frameRows(rowsB, f)).norm();
    // The median (the lower middle value for an even count).
    const size_t middle = (frames - 1) / 2;
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(middle), errors.end());
    *distance = errors[middle];
    return true;
}
