// How well the cameras determine the basis, on cases worked by hand: cameras
// whose turning follows the modes' coefficients leave a basis direction that
// no frame sees, although the viewing directions alone are well spread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "reconstructShape/core/frame/frame.h"

namespace {

// Frame f's two camera rows into cameraRows (2F x 3, column-major).
void setRows(std::vector<double>* cameraRows, int32_t F, int32_t f, const double first[3], const double second[3])
{
    for (int c = 0; c < 3; ++c) {
        (*cameraRows)[f + 2 * size_t(F) * c] = first[c];
        (*cameraRows)[F + f + 2 * size_t(F) * c] = second[c];
    }
}

}  // namespace

TEST(ModeDepthDetermination, HandWorkedCases)
{
    // Camera 1 looks along z (rows x, y), camera 2 along x (rows y, z): the
    // mean R'R is diag(0.5, 1, 0.5), so the viewing directions alone give
    // 0.5. One mode, coefficients +-1, no posterior spread (E[z^2] = 1).
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const struct {
        const char* name;
        std::vector<int> cameras;  // 1 or 2 per frame
        std::vector<double> coefficients;
        double expected;
    } cases[] = {
        // The cameras turn whatever the coefficient: every basis coordinate
        // is seen as well as the cameras alone allow.
        {"independent", {1, 1, 2, 2}, {1, -1, 1, -1}, 0.5},
        // Camera 1 whenever z = 1, camera 2 whenever z = -1: the shape
        // B0 + z B1 with B0 = (e_z + e_x) / 2, B1 = (e_z - e_x) / 2 is e_z
        // in the frames that look along z and e_x in those that look along
        // x, so no frame sees it.
        {"turning with the coefficient", {1, 2, 1, 2}, {1, -1, 1, -1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t F = int32_t(c.cameras.size());
        std::vector<double> rows(6 * size_t(F));
        for (int32_t f = 0; f < F; ++f) {
            if (c.cameras[f] == 1) setRows(&rows, F, f, x, y);
            else setRows(&rows, F, f, y, z);
        }
        std::vector<double> moments(F);
        for (int32_t f = 0; f < F; ++f) moments[f] = c.coefficients[f] * c.coefficients[f];
        DepthWork work;
        ASSERT_TRUE(allocateDepthWork(1, &work));
        EXPECT_NEAR(modeDepthDetermination(rows.data(), c.coefficients.data(), moments.data(), F, 1, &work),
                    c.expected, 1e-12);
    }
    // Without modes it is the viewing directions' own spread.
    std::vector<double> rows(12);
    setRows(&rows, 2, 0, x, y);
    setRows(&rows, 2, 1, y, z);
    DepthWork work;
    ASSERT_TRUE(allocateDepthWork(0, &work));
    EXPECT_NEAR(modeDepthDetermination(rows.data(), nullptr, nullptr, 2, 0, &work), 0.5, 1e-12);
}

TEST(FlattenDepth, KeepsWhatEachCameraSeesAndDropsTheRest)
{
    // Frame 0 looks along z; frame 1 along (1, 0, 1) / sqrt(2).
    const double s = std::sqrt(0.5);
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, tilted[3] = {s, 0, -s};
    std::vector<double> rows(12);
    setRows(&rows, 2, 0, x, y);
    setRows(&rows, 2, 1, tilted, y);
    std::vector<double> shapes = {1, 2, 3, -1, 0.5, 4,  // frame 0
                                  1, 2, 3, -1, 0.5, 4};  // frame 1
    flattenDepth(rows.data(), 2, 2, shapes.data());
    const std::vector<double> expected = {1, 2, 0, -1, 0.5, 0,         // depth along z gone
                                          -1, 2, 1, -2.5, 0.5, 2.5};  // along (1, 0, 1) gone
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(shapes[k], expected[k], 1e-15) << k;
}
