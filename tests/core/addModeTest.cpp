// A new mode against an independent oracle: the leading eigenvector of the
// back-projection's Gram matrix, with the documented sign.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "reconstructShape/core/fit/step.h"
#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/fit/fitState.h"

namespace {

// The oracle is worked out in full before addMode runs, because the call changes the state that
// the oracle reads: the basis, the mode count and the layout of the coefficient means.
TEST(AddMode, IsTheLeadingDirectionOfTheBackProjectedResidual)
{
    // The state has room for two modes and starts with one, so there is space for exactly one
    // more. With 5 frames and 21 basis coordinates the Gram matrix has rank at most 5.
    const int32_t P = 7, F = 5, K = 2;
    std::mt19937 rng(8);
    std::normal_distribution<double> normal;
    PathState state;
    StepWork work;
    ASSERT_TRUE(allocatePathState(P, F, K, &state));
    ASSERT_TRUE(allocateStepWork(P, F, K, &work));
    state.modes = 1;
    for (double& q : state.Q) q = normal(rng);
    cameraRowsFromQuaternions(state.Q.data(), F, state.cameraRows.data());
    // Two slices of 3P values, the mean shape H0 and the first mode H1; the slice from 6P on is
    // where the new mode is expected.
    for (size_t i = 0; i < 6 * P; ++i) state.basis[i] = normal(rng);
    for (double& t : state.translations) t = normal(rng);
    std::vector<double> means(F);
    // The separate copy keeps the old means readable after addMode has moved them within
    // coeffMeans.
    for (int32_t f = 0; f < F; ++f) state.coeffMeans[f] = means[f] = normal(rng);
    state.noiseVariance = 0.1;
    std::vector<double> W(2 * P * F);
    for (double& w : W) w = normal(rng);
    std::vector<uint8_t> observed(P * F, 1);
    std::vector<double> counts(F, P);
    std::vector<int32_t> order(F);
    PathData data;
    data.W = W.data();
    data.observed = observed.data();
    data.pointCounts = counts.data();
    data.order = order.data();
    data.P = P;
    data.F = F;
    data.observedCount = P * F;

    // The oracle, from the definition: every point seen, so the completed
    // points are W less the translations; the residual of H0 + c_f H1
    // back-projected by R_f'.
    Eigen::MatrixXd back(F, 3 * P);
    for (int32_t f = 0; f < F; ++f) {
        for (int32_t p = 0; p < P; ++p) {
            double residual[2];
            for (int r = 0; r < 2; ++r) {
                double seen = 0;
                for (int c = 0; c < 3; ++c) {
                    const double s = state.basis[3 * p + c] + means[f] * state.basis[3 * P + 3 * p + c];
                    seen += state.cameraRows[r * F + f + 2 * F * c] * s;
                }
                residual[r] = W[r + 2 * (p + P * f)] - state.translations[r + 2 * f] - seen;
            }
            for (int i = 0; i < 3; ++i) {
                back(f, 3 * p + i) = state.cameraRows[f + 2 * F * i] * residual[0] +
                                     state.cameraRows[F + f + 2 * F * i] * residual[1];
            }
        }
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> gram(back.transpose() * back);
    // Eigenvalues come in ascending order, so the last column leads. Its eigenvalue sums the
    // squared projections over the frames, so the length is their root mean square: 20 over 5
    // frames would give 2.
    Eigen::VectorXd expected = gram.eigenvectors().col(3 * P - 1) * std::sqrt(gram.eigenvalues()(3 * P - 1) / F);
    Eigen::Index largest = 0;
    expected.cwiseAbs().maxCoeff(&largest);
    // An eigenvector's sign is arbitrary; here its largest entry is made positive. This has to
    // precede the centring below, which can change which entry is largest.
    if (expected(largest) < 0) expected = -expected;
    for (int c = 0; c < 3; ++c) {
        double mean = 0;
        for (int32_t p = 0; p < P; ++p) mean += expected(3 * p + c) / P;
        for (int32_t p = 0; p < P; ++p) expected(3 * p + c) -= mean;
    }

    const std::vector<double> before(state.basis.begin(), state.basis.begin() + 6 * P);
    ASSERT_TRUE(addMode(data, &state, &work));
    EXPECT_EQ(state.modes, 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), state.basis.begin()));  // the old slices stay
    for (int32_t k = 0; k < 3 * P; ++k) EXPECT_NEAR(state.basis[6 * P + k], expected(k), 1e-10) << k;
    // The coefficient means re-laid for two modes, the new one at 0.
    for (int32_t f = 0; f < F; ++f) {
        // Frame 3's mean, for example, moves from index 3 to index 6, and index 7 holds the new
        // mode's 0.
        EXPECT_EQ(state.coeffMeans[2 * f], means[f]);
        EXPECT_EQ(state.coeffMeans[2 * f + 1], 0);
    }
}

}  // namespace
