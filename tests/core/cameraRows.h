// Camera rows in the layout the fit keeps them, for the tests of measures
// of cameras.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <vector>

// 2F x 3 rows (frame f's in rows f and F + f) of the rotations given.
inline std::vector<double> rowsOf(const std::vector<Eigen::Matrix3d>& rotations)
{
    const size_t F = rotations.size();
    std::vector<double> rows(6 * F);
    for (size_t f = 0; f < F; ++f)
        for (size_t r = 0; r < 2; ++r)
            for (size_t j = 0; j < 3; ++j) rows[r * F + f + 2 * F * j] = rotations[f](r, j);
    return rows;
}
