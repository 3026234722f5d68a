// The distance between two sets of cameras: none for the same cameras seen
// through another turn (or mirror) of the whole scene, the in-image turn's
// chord for cameras each turned about its own viewing direction, and
// little for one frame far off.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/core/cameraRows.h"
#include "reconstructShape/core/fit/fit.h"

namespace {

std::vector<Eigen::Matrix3d> turningCameras(int32_t F)
{
    std::vector<Eigen::Matrix3d> out;
    for (int32_t f = 0; f < F; ++f) {
        out.push_back((Eigen::AngleAxisd(0.3 * f, Eigen::Vector3d(0.2, 1, 0.1).normalized()) *
                       Eigen::AngleAxisd(0.1 * f * f, Eigen::Vector3d(1, 0, 0.3).normalized()))
                          .toRotationMatrix());
    }
    return out;
}

double distanceOf(const std::vector<Eigen::Matrix3d>& a, const std::vector<Eigen::Matrix3d>& b)
{
    double d = -1;
    EXPECT_TRUE(cameraRowDistance(rowsOf(a).data(), rowsOf(b).data(), int32_t(a.size()), &d));
    return d;
}

}  // namespace

TEST(CameraRowDistance, MeasuresTurnsOfTheCamerasNotOfTheScene)
{
    const int32_t F = 9;
    const std::vector<Eigen::Matrix3d> cameras = turningCameras(F);
    // The scene turned and mirrored: the cameras R_f G' see it as before.
    Eigen::Matrix3d G = Eigen::AngleAxisd(1.1, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    G.col(2) *= -1;
    std::vector<Eigen::Matrix3d> moved = cameras;
    for (Eigen::Matrix3d& R : moved) R = R * G.transpose();
    EXPECT_LT(distanceOf(cameras, moved), 1e-12);
    // Each camera turned in its image by +-theta: the rows move by the
    // chord 2 sqrt(2) sin(theta / 2), which no one turn of the scene undoes.
    const double theta = 0.2;
    std::vector<Eigen::Matrix3d> turned = cameras;
    for (int32_t f = 0; f < F; ++f) {
        turned[f] = Eigen::AngleAxisd(f % 2 ? theta : -theta, Eigen::Vector3d::UnitZ()).toRotationMatrix() *
                    cameras[f];
    }
    const double chord = 2 * std::sqrt(2.0) * std::sin(theta / 2);
    EXPECT_NEAR(distanceOf(cameras, turned), chord, 0.1 * chord);
    // One frame of nine turned far (its rows off by about 2) barely moves
    // the median.
    std::vector<Eigen::Matrix3d> one = cameras;
    one[4] = Eigen::AngleAxisd(2.0, Eigen::Vector3d::UnitY()).toRotationMatrix() * one[4];
    EXPECT_LT(distanceOf(cameras, one), 0.1);
}
