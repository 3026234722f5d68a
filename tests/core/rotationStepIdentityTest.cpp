// The core's rotation step on its own memory against the host-side sweep
// (sweepRotations, as rotationSweep runs it): the same bits for the sweep in
// a given frame order and for a one-frame descent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "reconstructShape/core/fit/step.h"
#include "reconstructShape/core/fit/fitState.h"
#include "rotation/sweepRotations.h"

namespace {

struct Frames {
    int32_t P, F;
    std::vector<double> W, S, Q;
    std::vector<int32_t> order;
};

// Random shapes, seen through random rotations with noise, and start
// rotations near the true ones; order a fixed shuffle of the frames.
Frames randomFrames(int32_t P, int32_t F, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal;
    Frames d{P, F, std::vector<double>(2 * P * F), std::vector<double>(3 * P * F), std::vector<double>(4 * F), {}};
    for (double& s : d.S) s = normal(rng);
    for (int32_t f = 0; f < F; ++f) {
        double q[4], n = 0;
        for (double& c : q) {
            c = normal(rng);
            n += c * c;
        }
        for (double& c : q) c /= std::sqrt(n);
        const double w = q[0], x = q[1], y = q[2], z = q[3];
        const double R[2][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)}};
        for (int32_t p = 0; p < P; ++p)
            for (int r = 0; r < 2; ++r) {
                double v = 0.01 * normal(rng);
                for (int c = 0; c < 3; ++c) v += R[r][c] * d.S[3 * (p + P * f) + c];
                d.W[r + 2 * (p + P * f)] = v;
            }
        for (int c = 0; c < 4; ++c) d.Q[4 * f + c] = q[c] + 0.3 * normal(rng);
    }
    for (int32_t f = 0; f < F; ++f) d.order.push_back((f * 3 + 2) % F);  // a permutation for F not a multiple of 3
    return d;
}

TEST(RotationStepIdentity, SweepInTheGivenOrderMatchesSweepRotations)
{
    for (const int32_t F : {1, 2, 7}) {
        const Frames d = randomFrames(9, F, 11 + F);
        RotationWork work;
        ASSERT_TRUE(allocateRotationWork(d.P, d.F, &work));
        sweepCandidates(RotationTask{d.W.data(), d.S.data(), d.order.data(), d.P, d.F, true}, d.Q.data(), &work);

        // The host-side sweep on the frames taken in that order.
        std::vector<double> W, S, Q;
        for (int32_t j = 0; j < F; ++j) {
            const int32_t f = d.order[j];
            W.insert(W.end(), d.W.begin() + 2 * d.P * f, d.W.begin() + 2 * d.P * (f + 1));
            S.insert(S.end(), d.S.begin() + 3 * d.P * f, d.S.begin() + 3 * d.P * (f + 1));
            Q.insert(Q.end(), d.Q.begin() + 4 * f, d.Q.begin() + 4 * (f + 1));
        }
        std::vector<double> quats(4 * F), costs(F);
        ASSERT_TRUE(sweepRotations(W.data(), S.data(), Q.data(), d.P, F, quats.data(), costs.data()));
        for (int32_t j = 0; j < F; ++j) {
            const int32_t f = d.order[j];
            EXPECT_EQ(std::memcmp(&work.candidates[4 * f], &quats[4 * j], 4 * sizeof(double)), 0)
                << "F = " << F << ", frame " << f;
        }
    }
}

TEST(RotationStepIdentity, OwnDescentMatchesAOneFrameSweep)
{
    const Frames d = randomFrames(6, 5, 3);
    RotationWork work;
    ASSERT_TRUE(allocateRotationWork(d.P, d.F, &work));
    // Without the sweep the candidates stay the start and only the moments are made.
    sweepCandidates(RotationTask{d.W.data(), d.S.data(), d.order.data(), d.P, d.F, false}, d.Q.data(), &work);
    EXPECT_EQ(work.candidates, d.Q);
    // Each frame from a start that is not its own current rotation.
    for (int32_t f = 0; f < d.F; ++f) {
        const double* start = &d.Q[4 * ((f + 1) % d.F)];
        double own[4];
        descendOwnFrame(work, f, start, own);
        double quat[4], cost;
        ASSERT_TRUE(sweepRotations(&d.W[2 * d.P * f], &d.S[3 * d.P * f], start, d.P, 1, quat, &cost));
        EXPECT_EQ(std::memcmp(own, quat, sizeof quat), 0) << "frame " << f;
    }
}

}  // namespace
