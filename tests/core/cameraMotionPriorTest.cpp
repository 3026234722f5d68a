// The camera-motion prior: nothing for a camera that turns steadily about
// any axis at any rate, the hand-computed value (and RMS change) of a turn
// that speeds up, and a slope that central differences of the value
// confirm.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/core/cameraRows.h"
#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

namespace {

Eigen::Matrix3d turn(double angle, const Eigen::Vector3d& axis)
{
    return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

TEST(CameraMotionPrior, SteadyTurnCostsNothing)
{
    // R_f = T^f R_0 (turning about a fixed axis of the camera's) and
    // R_f = R_0 T^f (about a fixed axis of the scene's): both turn by the
    // same D from each frame to the next.
    const Eigen::Matrix3d start = turn(0.7, Eigen::Vector3d(1, 2, 3));
    const Eigen::Matrix3d step = turn(0.4, Eigen::Vector3d(0.2, 1, -0.5));
    std::vector<Eigen::Matrix3d> cameraAxis, sceneAxis;
    Eigen::Matrix3d a = start, b = start;
    for (int f = 0; f < 6; ++f) {
        cameraAxis.push_back(a);
        sceneAxis.push_back(b);
        a = step * a;
        b = b * step;
    }
    for (const auto& cameras : {cameraAxis, sceneAxis}) {
        const std::vector<double> rows = rowsOf(cameras);
        std::vector<double> gradient(3 * cameras.size(), 0.0);
        EXPECT_NEAR(cameraMotionPrior(rows.data(), 6, 25.0, gradient.data()), 0, 1e-24);
        for (double g : gradient) EXPECT_NEAR(g, 0, 1e-10);
    }
}

TEST(CameraMotionPrior, SpeedingUpTurnByHand)
{
    // Turns of 0.1, 0.3 and 0.2 rad about one axis: changes 0.2 and -0.1,
    // log p = -(p / 2)(0.04 + 0.01). Two frames or no precision: 0.
    const Eigen::Vector3d axis(0, 1, 0);
    const std::vector<Eigen::Matrix3d> cameras{turn(0, axis), turn(0.1, axis), turn(0.4, axis), turn(0.6, axis)};
    const std::vector<double> rows = rowsOf(cameras);
    EXPECT_NEAR(cameraMotionPrior(rows.data(), 4, 10.0, nullptr), -5 * 0.05, 1e-12);
    EXPECT_EQ(cameraMotionPrior(rowsOf({cameras[0], cameras[2]}).data(), 2, 10.0, nullptr), 0);
    EXPECT_EQ(cameraMotionPrior(rows.data(), 4, 0.0, nullptr), 0);
    // The RMS change: sqrt((0.04 + 0.01) / 2).
    EXPECT_NEAR(cameraTurnChange(rows.data(), 4), std::sqrt(0.025), 1e-12);
    EXPECT_EQ(cameraTurnChange(rowsOf({cameras[0], cameras[2]}).data(), 2), 0);
}

TEST(CameraMotionPrior, SlopeMatchesCentralDifferences)
{
    // Frames that turn by up to 2 rad from one to the next, about axes that
    // change: the inverse Jacobian's whole range.
    std::vector<Eigen::Matrix3d> cameras;
    for (int f = 0; f < 7; ++f) {
        cameras.push_back(turn(0.3 * f + 0.05 * f * f * f, Eigen::Vector3d(0.2, 1, 0.1 * f)) *
                          turn(0.2 * f, Eigen::Vector3d(1, 0, 0.3)));
    }
    const std::vector<double> rows = rowsOf(cameras);
    std::vector<double> gradient(3 * cameras.size(), 0.0);
    cameraMotionPrior(rows.data(), 7, 3.0, gradient.data());
    const double h = 1e-6;
    for (size_t f = 0; f < cameras.size(); ++f) {
        for (int r = 0; r < 3; ++r) {
            double value[2];
            for (int s = 0; s < 2; ++s) {
                Eigen::Vector3d e = Eigen::Vector3d::Zero();
                e(r) = s == 0 ? h : -h;
                std::vector<Eigen::Matrix3d> moved = cameras;
                moved[f] = turn(h, e) * cameras[f];
                value[s] = cameraMotionPrior(rowsOf(moved).data(), 7, 3.0, nullptr);
            }
            EXPECT_NEAR(gradient[3 * f + r], (value[0] - value[1]) / (2 * h), 1e-7) << f << " " << r;
        }
    }
}

}  // namespace
