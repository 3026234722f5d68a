// The steady camera's frame. The oracle is a world made here: a body that
// deforms and leans as a whole, seen by a camera that turns at one rate
// about one axis (or stands still). Given the body's frame with the lean
// taken out (the least-deformation frame of such a body), the convention
// puts the lean back: the world's shapes come back up to one rotation of
// the whole sequence, the turn per frame is the camera's, and every camera
// sees what it saw. Cameras already on a steady path are kept, and so are
// rigid shapes and cameras that move unsteadily. Through reconstruct(), the
// default's cameras lie on the path it reports.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/core/frame/frame.h"
#include "tests/core/bendingTracks.h"

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

Matrix3d turnBy(const Vector3d& w)
{
    const double angle = w.norm();
    if (angle == 0) return Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
}

// Frame f's camera rotation (its two rows and their cross product).
std::vector<Matrix3d> cameraRotations(const std::vector<double>& Q, int32_t F)
{
    std::vector<double> rows(6 * size_t(F));
    cameraRowsFromQuaternions(Q.data(), F, rows.data());
    std::vector<Matrix3d> C(F);
    for (int32_t f = 0; f < F; ++f) C[f] = cameraRotation(rows.data(), F, f);
    return C;
}

void appendQuaternion(const Matrix3d& R, std::vector<double>* Q)
{
    double q[4];
    quaternionOfRotation(R, q);
    Q->insert(Q->end(), q, q + 4);
}

// The world: a deforming body S*_f = L_f B_f, B_f the body's own shape and
// L_f its lean, up to leanAngle radians, about a fixed axis; the camera
// T_f = T_0 exp(f [turn]). Given: the body's frame, shapes B_f (moved by
// an offset) and cameras T_f L_f.
struct LeaningWorld {
    int32_t P = 15, F = 0;
    std::vector<double> shapes, quaternions;  // the body's frame, as given
    std::vector<Matrix3d> leans;              // L_f
};

LeaningWorld leaningWorld(int32_t F, const Vector3d& turn, double leanAngle)
{
    LeaningWorld o;
    o.F = F;
    std::mt19937 rng(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<Vector3d> mean(o.P), mode(o.P);
    for (int32_t p = 0; p < o.P; ++p) {
        mean[p] = Vector3d(gauss(rng), gauss(rng), gauss(rng));
        mode[p] = 0.6 * Vector3d(gauss(rng), gauss(rng), gauss(rng));
    }
    const Matrix3d T0 = turnBy(Vector3d(0.4, -1.1, 0.7));
    const Vector3d leanAxis = Vector3d(1, 0.5, -0.2).normalized();
    for (int32_t f = 0; f < F; ++f) {
        const Matrix3d L = turnBy(leanAngle * std::sin(0.05 * f) * leanAxis);
        const Matrix3d T = T0 * turnBy(static_cast<double>(f) * turn);
        o.leans.push_back(L);
        const Vector3d offset(gauss(rng), gauss(rng), gauss(rng));
        for (int32_t p = 0; p < o.P; ++p) {
            const Vector3d y = mean[p] + std::sin(0.13 * f) * mode[p] + offset;
            o.shapes.insert(o.shapes.end(), y.data(), y.data() + 3);
        }
        appendQuaternion(T * L, &o.quaternions);
    }
    return o;
}

Eigen::Matrix3Xd frameShape(const std::vector<double>& shapes, int32_t P, int32_t f)
{
    return Eigen::Map<const Eigen::Matrix3Xd>(&shapes[3 * size_t(P) * f], 3, P);
}

// 2 sin(angle / 2) of a rotation: its angle to first order, and accurate
// near 0, where the arc cosine of the trace is not.
double angleOf(const Matrix3d& R)
{
    return (R - Matrix3d::Identity()).norm() / std::sqrt(2.0);
}

struct SteadyCase {
    const char* name;
    Vector3d turn;
    double lean;
};

TEST(SteadyCamera, PutsBackTheLeanThatTheCameraShows)
{
    const SteadyCase cases[] = {
        {"turning camera", Vector3d(0.02, 0.08, -0.01), 0.2},
        {"camera at rest", Vector3d(0, 0, 0), 0.2},
        {"turning camera, no lean", Vector3d(-0.05, 0.01, 0.09), 0},
    };
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LeaningWorld o = leaningWorld(300, c.turn, c.lean);
        const int32_t P = o.P, F = o.F;
        std::vector<double> shapes = o.shapes, Q = o.quaternions, G(9 * size_t(F), 0.0);
        for (int32_t f = 0; f < F; ++f) {
            Eigen::Map<Matrix3d> given(&G[9 * size_t(f)]);
            given = o.leans[(f + 1) % F];
        }
        double turn[3] = {-1, -1, -1};
        ASSERT_TRUE(steadyCamera(shapes.data(), Q.data(), P, F, G.data(), turn));

        // The lean comes back: shape f is H_f B_f with H_f = A L_f for one
        // rotation A of the whole sequence (the one nearest all frames').
        // The path is the least-squares one, which the lean pulls a little
        // its way, so the frames agree with A to a small part of the lean.
        std::vector<Matrix3d> H(F);
        for (int32_t f = 0; f < F; ++f) {
            const Eigen::Matrix3Xd given = frameShape(o.shapes, P, f), turned = frameShape(shapes, P, f);
            H[f] = turned * given.transpose() * (given * given.transpose()).inverse();
            EXPECT_LT((turned - H[f] * given).cwiseAbs().maxCoeff(), 1e-12) << f;
            EXPECT_LT((Eigen::Map<const Matrix3d>(&G[9 * size_t(f)]) - H[f] * o.leans[(f + 1) % F])
                          .cwiseAbs()
                          .maxCoeff(),
                      1e-12)
                << f;
        }
        Matrix3d sum = Matrix3d::Zero();
        for (int32_t f = 0; f < F; ++f) sum += H[f] * o.leans[f].transpose();
        Eigen::JacobiSVD<Matrix3d> svd(sum, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Matrix3d A = svd.matrixU() * svd.matrixV().transpose();
        double worst = 0;
        for (int32_t f = 0; f < F; ++f) worst = std::fmax(worst, angleOf(A.transpose() * H[f] * o.leans[f].transpose()));
        EXPECT_LT(worst, c.lean == 0 ? 1e-12 : 0.1 * c.lean);

        // The turn per frame is the camera's, seen in the shapes' frame: over
        // the whole sequence it strays by less than a tenth of the lean.
        const Vector3d found(turn[0], turn[1], turn[2]);
        EXPECT_LT((found - A * c.turn).norm(), c.lean == 0 ? 1e-14 : 0.1 * c.lean / F);

        // Every camera is on the path it reports, sees what it saw, and
        // keeps its quaternion's side.
        const std::vector<Matrix3d> before = cameraRotations(o.quaternions, F), after = cameraRotations(Q, F);
        for (int32_t f = 0; f < F; ++f) {
            EXPECT_LT((after[f] - after[0] * turnBy(static_cast<double>(f) * found)).cwiseAbs().maxCoeff(), 1e-10) << f;
            const Eigen::Matrix2Xd seen = before[f].topRows(2) * frameShape(o.shapes, P, f);
            EXPECT_LT((after[f].topRows(2) * frameShape(shapes, P, f) - seen).cwiseAbs().maxCoeff(), 1e-12) << f;
            const Eigen::Map<const Eigen::Vector4d> q0(&o.quaternions[4 * size_t(f)]), q1(&Q[4 * size_t(f)]);
            EXPECT_GE(q0.dot(q1), 0.0) << f;
            EXPECT_NEAR(q1.norm(), 1.0, 1e-15) << f;
        }
    }
}

// Cameras whose rate of turn wanders, by 0.03 radians a frame every frame.
std::vector<double> unsteadyCameras(int32_t F)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> Q;
    Matrix3d R = Matrix3d::Identity();
    Vector3d rate(0, 0.1, 0);
    for (int32_t f = 0; f < F; ++f) {
        rate += 0.03 * Vector3d(gauss(rng), gauss(rng), gauss(rng));
        R = turnBy(rate) * R;
        appendQuaternion(R, &Q);
    }
    return Q;
}

// Shapes that do not deform, one frame, a value that is not finite, or
// cameras that move unsteadily: nothing changes, to the bit, and there is
// no turn to report.
TEST(SteadyCamera, LeavesRigidShapesUnsteadyCamerasAndWhatItCannotFitAsTheyAre)
{
    const LeaningWorld o = leaningWorld(100, Vector3d(0, 0.1, 0), 0.1);
    std::vector<double> nanShapes = o.shapes, nanQ = o.quaternions;
    nanShapes[4] = std::numeric_limits<double>::quiet_NaN();
    nanQ[9] = std::numeric_limits<double>::infinity();
    std::vector<double> rigid(o.shapes.size());
    for (size_t k = 0; k < rigid.size(); ++k) rigid[k] = o.shapes[k % (3 * size_t(o.P))];
    struct Given {
        std::vector<double> shapes, Q;
        int32_t F;
    };
    const Given cases[] = {{rigid, o.quaternions, 100},
                           {o.shapes, o.quaternions, 1},
                           {nanShapes, o.quaternions, 100},
                           {o.shapes, nanQ, 100},
                           {o.shapes, unsteadyCameras(100), 100}};
    for (const Given& c : cases) {
        std::vector<double> shapes = c.shapes, Q = c.Q, G(9 * size_t(o.F), 0.5);
        double turn[3] = {1, 2, 3};
        ASSERT_TRUE(steadyCamera(shapes.data(), Q.data(), o.P, c.F, G.data(), turn));
        EXPECT_EQ(std::memcmp(shapes.data(), c.shapes.data(), shapes.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(Q.data(), c.Q.data(), Q.size() * sizeof(double)), 0);
        for (double g : G) EXPECT_EQ(g, 0.5);
        for (double t : turn) EXPECT_TRUE(std::isnan(t));
    }
}

// Tracks of a bending object before a camera that turns by 0.2 radians a
// frame about the image's vertical: the default call's cameras lie on the
// steady path it reports, and that path turns as the camera did.
TEST(SteadyCamera, ReconstructReportsTheCamerasPath)
{
    const int32_t P = 12, F = 15;
    const std::vector<double> W = bendingTracks(P, F, 0);
    ReconstructionInput input;
    input.W = W.data();
    input.P = P;
    input.F = F;
    input.K = 1;
    ReconstructionOptions options;
    options.display = DisplayLevel::off;
    options.starts = 2;
    ReconstructionResult result;
    ReconstructionError error;
    ASSERT_EQ(reconstruct(input, options, ReconstructionObserver(), &result, &error), ReconstructionStatus::ok);
    const Vector3d turn(result.cameraTurn[0], result.cameraTurn[1], result.cameraTurn[2]);
    EXPECT_NEAR(turn.norm(), 0.2, 1e-3);
    const std::vector<Matrix3d> C = cameraRotations(result.quaternions, F);
    for (int32_t f = 0; f < F; ++f)
        EXPECT_LT((C[f] - C[0] * turnBy(static_cast<double>(f) * turn)).cwiseAbs().maxCoeff(), 1e-10) << f;
    // The model's frame reports no path.
    options.objectFrame = ObjectFrame::model;
    ASSERT_EQ(reconstruct(input, options, ReconstructionObserver(), &result, &error), ReconstructionStatus::ok);
    for (double t : result.cameraTurn) EXPECT_TRUE(std::isnan(t));
}

}  // namespace
