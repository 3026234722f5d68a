// The object frame of least absolute deformation: on an object whose rigid
// part is turned by a known rotation in every frame, while two points swing
// about it, the convention undoes the known rotations (up to one common
// rotation) where a least-squares alignment of all the points would not;
// the projections, the translations and the quaternions' signs are kept;
// undeformed shapes are left exactly as they are. Through reconstruct():
// the model's frame is the iteration's result untouched, and the default
// differs from it by the reported rotations alone.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/frame/frame.h"
#include "reconstructShape/core/reconstruction.h"
#include "tests/core/bendingTracks.h"

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

Matrix3d randomRotation(std::mt19937* rng)
{
    std::normal_distribution<double> gauss(0.0, 1.0);
    const Eigen::Quaterniond q(gauss(*rng), gauss(*rng), gauss(*rng), gauss(*rng));
    return q.normalized().toRotationMatrix();
}

// An object of 8 rigid points and 2 points that swing about their common
// centre like the blades of a propeller, by up to 1.5 radians, keeping the
// object's centre where it is. Frame f's shape is the object turned by the
// random rotation T_f and moved by a random offset; the cameras are random.
struct SwingingObject {
    static const int32_t P = 10, F = 12, rigidPoints = 8;
    std::vector<double> shapes, quaternions;  // 3 x P x F, 4 x F
    std::vector<Matrix3d> turns;              // T_f
};

SwingingObject swingingObject()
{
    SwingingObject o;
    const int32_t P = o.P, F = o.F;
    std::mt19937 rng(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<Vector3d> rigid(o.rigidPoints);
    for (Vector3d& b : rigid) b = Vector3d(gauss(rng), gauss(rng), 0.5 * gauss(rng));
    const Vector3d hub(0.3, -0.2, 0.1);
    o.shapes.resize(3 * size_t(P) * F);
    o.quaternions.resize(4 * size_t(F));
    for (int32_t f = 0; f < F; ++f) {
        const double swing = 1.5 * std::sin(0.7 * f);
        const Vector3d blade = 1.2 * Vector3d(std::cos(swing), std::sin(swing), 0.2);
        const Matrix3d T = randomRotation(&rng);
        const Vector3d offset(gauss(rng), gauss(rng), gauss(rng));
        o.turns.push_back(T);
        for (int32_t p = 0; p < P; ++p) {
            const Vector3d y = p < o.rigidPoints ? rigid[p] : p == o.rigidPoints ? Vector3d(hub + blade)
                                                                                 : Vector3d(hub - blade);
            Eigen::Map<Vector3d>(&o.shapes[3 * (size_t(P) * f + p)]) = T * y + offset;
        }
        Eigen::Vector4d q(gauss(rng), gauss(rng), gauss(rng), gauss(rng));
        q.normalize();
        for (int c = 0; c < 4; ++c) o.quaternions[4 * f + c] = q(c);
    }
    return o;
}

// Frame f's points centred on their mean, 3 x P.
Eigen::Matrix3Xd centredFrame(const std::vector<double>& shapes, int32_t P, int32_t f)
{
    Eigen::Matrix3Xd X = Eigen::Map<const Eigen::Matrix3Xd>(&shapes[3 * size_t(P) * f], 3, P);
    return X.colwise() - X.rowwise().mean();
}

// Every frame's shape through its camera's two rows, 2 x P x F.
std::vector<double> projections(const std::vector<double>& shapes, const std::vector<double>& Q, int32_t P,
                                int32_t F)
{
    std::vector<double> rows(6 * size_t(F)), out(2 * size_t(P) * F);
    cameraRowsFromQuaternions(Q.data(), F, rows.data());
    for (int32_t f = 0; f < F; ++f)
        for (int32_t p = 0; p < P; ++p)
            for (int r = 0; r < 2; ++r) {
                double sum = 0;
                for (int c = 0; c < 3; ++c) sum += rows[f + F * r + 2 * F * c] * shapes[3 * (size_t(P) * f + p) + c];
                out[2 * (size_t(P) * f + p) + r] = sum;
            }
    return out;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::fmax(largest, std::fabs(a[i] - b[i]));
    return largest;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(ObjectFrame, HoldsTheRigidPartStillAndKeepsTheProjections)
{
    const SwingingObject o = swingingObject();
    const int32_t P = o.P, F = o.F;

    // The fixture is one that least squares gets wrong: aligned on all its
    // points, a frame turns away from the rigid part's alignment with the
    // swinging blades (frame 3 onto frame 0, both undone by their T_f).
    {
        const Eigen::Matrix3Xd X0 = o.turns[0].transpose() * centredFrame(o.shapes, P, 0);
        const Eigen::Matrix3Xd X3 = o.turns[3].transpose() * centredFrame(o.shapes, P, 3);
        Eigen::JacobiSVD<Matrix3d> svd(X0 * X3.transpose(), Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Matrix3d A = svd.matrixU() * svd.matrixV().transpose();
        ASSERT_GT(std::acos(std::fmin(1.0, (A.trace() - 1) / 2)), 0.05);
    }

    std::vector<double> shapes = o.shapes, Q = o.quaternions, G(9 * size_t(F));
    int32_t rounds = -1;
    ASSERT_TRUE(objectFrame(shapes.data(), Q.data(), P, F, G.data(), &rounds));
    EXPECT_GT(rounds, 1);
    EXPECT_LT(rounds, 100);

    // Proper rotations, G_f T_f one common rotation C for all frames: the
    // rigid points hold still, to within the weights' floor (1e-6 of the
    // largest deformation, here about 3).
    Matrix3d sum = Matrix3d::Zero();
    const Matrix3d C = Eigen::Map<const Matrix3d>(&G[0]) * o.turns[0];
    for (int32_t f = 0; f < F; ++f) {
        const Matrix3d Gf = Eigen::Map<const Matrix3d>(&G[9 * size_t(f)]);
        EXPECT_LT((Gf.transpose() * Gf - Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-14) << f;
        EXPECT_NEAR(Gf.determinant(), 1.0, 1e-14) << f;
        EXPECT_LT((Gf * o.turns[f] - C).cwiseAbs().maxCoeff(), 1e-6) << f;
        sum += Gf;
    }
    double spread = 0;
    const Eigen::Matrix3Xd first = centredFrame(shapes, P, 0);
    for (int32_t f = 1; f < F; ++f) {
        const Eigen::Matrix3Xd X = centredFrame(shapes, P, f);
        spread = std::fmax(spread, (X - first).leftCols(o.rigidPoints).cwiseAbs().maxCoeff());
    }
    EXPECT_LT(spread, 1e-6);
    // The common rotation brings the G_f nearest the identity: their sum is
    // then symmetric (its polar factor is the identity).
    EXPECT_LT((sum - sum.transpose()).cwiseAbs().maxCoeff(), 1e-12 * F);
    EXPECT_GT(sum.trace(), 0);

    // Each shape is G_f times the one given, about the origin (its offset
    // turned with it), and every camera sees what it saw: the projections
    // and so the translations are unchanged.
    for (int32_t f = 0; f < F; ++f) {
        const Matrix3d Gf = Eigen::Map<const Matrix3d>(&G[9 * size_t(f)]);
        const Eigen::Matrix3Xd given = Eigen::Map<const Eigen::Matrix3Xd>(&o.shapes[3 * size_t(P) * f], 3, P);
        const Eigen::Matrix3Xd turned = Eigen::Map<const Eigen::Matrix3Xd>(&shapes[3 * size_t(P) * f], 3, P);
        EXPECT_LT((turned - Gf * given).cwiseAbs().maxCoeff(), 1e-14) << f;
    }
    EXPECT_LT(largestDifference(projections(shapes, Q, P, F), projections(o.shapes, o.quaternions, P, F)), 1e-13);

    // Unit quaternions whose sign follows the given ones': q_f conj(g_f)
    // with g_f's scalar part >= 0 has q_f . (q_f conj(g_f)) = that part.
    for (int32_t f = 0; f < F; ++f) {
        const Eigen::Map<const Eigen::Vector4d> before(&o.quaternions[4 * size_t(f)]), after(&Q[4 * size_t(f)]);
        EXPECT_NEAR(after.norm(), 1.0, 1e-15) << f;
        EXPECT_GE(before.dot(after), 0.0) << f;
    }
}

// Shapes that do not deform, or that hold a value that is not finite, are
// returned as they were, to the bit, with G_f = I.
TEST(ObjectFrame, LeavesUndeformedShapesExactlyAsTheyAre)
{
    const SwingingObject o = swingingObject();
    const int32_t P = o.P, F = o.F;
    std::vector<double> rigid(o.shapes.size());
    for (size_t k = 0; k < rigid.size(); ++k) rigid[k] = o.shapes[k % (3 * size_t(P))];
    std::vector<double> broken = o.shapes;
    broken[17] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> identities(9 * size_t(F), 0.0);
    for (int32_t f = 0; f < F; ++f)
        for (int i = 0; i < 3; ++i) identities[9 * size_t(f) + 4 * i] = 1;
    for (const std::vector<double>* given : {&rigid, &broken}) {
        std::vector<double> shapes = *given, Q = o.quaternions, G(9 * size_t(F), -1.0);
        int32_t rounds = -1;
        ASSERT_TRUE(objectFrame(shapes.data(), Q.data(), P, F, G.data(), &rounds));
        EXPECT_EQ(rounds, 0);
        EXPECT_TRUE(sameBits(G, identities));
        EXPECT_EQ(std::memcmp(shapes.data(), given->data(), shapes.size() * sizeof(double)), 0);
        EXPECT_TRUE(sameBits(Q, o.quaternions));
    }
}

// The model's frame is the iteration's result as it is, G_f = I; the
// default differs from it in the shapes and cameras alone, by the reported
// rotations, and both explain the tracks alike.
TEST(ObjectFrame, ReconstructMovesOnlyTheShapesAndCameras)
{
    const int32_t P = 12, F = 15;
    const std::vector<double> W = bendingTracks(P, F, 0.2);
    ReconstructionInput input;
    input.W = W.data();
    input.P = P;
    input.F = F;
    input.K = 2;
    ReconstructionOptions options;
    options.display = DisplayLevel::off;
    options.maxIterations = 40;
    options.starts = 2;
    ReconstructionResult object, model;
    ReconstructionError error;
    ASSERT_EQ(reconstruct(input, options, ReconstructionObserver(), &object, &error), ReconstructionStatus::ok);
    options.objectFrame = ObjectFrame::model;
    ASSERT_EQ(reconstruct(input, options, ReconstructionObserver(), &model, &error), ReconstructionStatus::ok);

    ASSERT_EQ(model.frameRotations.size(), 9 * size_t(F));
    for (size_t k = 0; k < model.frameRotations.size(); ++k)
        EXPECT_EQ(model.frameRotations[k], (k % 9) % 4 == 0 ? 1.0 : 0.0) << k;
    for (const auto& field : {&ReconstructionResult::translations, &ReconstructionResult::basis,
                              &ReconstructionResult::coefficients, &ReconstructionResult::stages}) {
        EXPECT_TRUE(sameBits(object.*field, model.*field));
    }
    EXPECT_EQ(object.noiseVariance, model.noiseVariance);
    EXPECT_EQ(object.depthExcess, model.depthExcess);
    EXPECT_EQ(object.iterations, model.iterations);

    // shapes(:, :, f) = G_f * the model's; the shapes moved, the
    // projections did not.
    ASSERT_EQ(object.frameRotations.size(), 9 * size_t(F));
    double scale = 0, moved = 0;
    for (double v : model.shapes) scale = std::fmax(scale, std::fabs(v));
    for (int32_t f = 0; f < F; ++f) {
        const Matrix3d Gf = Eigen::Map<const Matrix3d>(&object.frameRotations[9 * size_t(f)]);
        const Eigen::Map<const Eigen::Matrix3Xd> mine(&object.shapes[3 * size_t(P) * f], 3, P);
        const Eigen::Map<const Eigen::Matrix3Xd> theirs(&model.shapes[3 * size_t(P) * f], 3, P);
        EXPECT_LT((mine - Gf * theirs).cwiseAbs().maxCoeff(), 1e-13 * scale) << f;
        moved = std::fmax(moved, (mine - theirs).cwiseAbs().maxCoeff());
    }
    EXPECT_GT(moved, 1e-6 * scale);
    EXPECT_LT(largestDifference(projections(object.shapes, object.quaternions, P, F),
                                projections(model.shapes, model.quaternions, P, F)),
              1e-12 * scale);
}

}  // namespace
