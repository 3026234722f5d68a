// The frame the shapes are returned in and how well their depth is
// determined: the least-deformation frame, the steady camera's frame, the
// depth measures and the flattening of undetermined depth.
#pragma once

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <cstdint>

// The object's frame: the per-frame rotation of the shapes under which they
// deform least, moved from the cameras into the shapes.
// Any rotation G_f of frame f's shape can move between its camera and its
// shape, R_f S_f = (R_f G_f') (G_f S_f), without changing the projection.
// The convention chosen here is least absolute deformation: the G_f
// minimise sum_p d_p, d_p = sqrt(sum_f ||G_f x_fp - m_p||^2), with x_fp
// point p of frame f's shape centred on its points' mean and m_p the mean
// over frames of G_f x_fp. Each point's deformation counts by its norm,
// not its square, so the points that move least (an object's rigid part)
// hold still and the ones that move most do not drag the frame along.
//
// Solved by iteratively reweighted generalized Procrustes from G_f = I,
// with the weights w_p = 1 / max(d_p, 1e-6 max_p d_p) of the current
// rotations (the floor only keeps a point that holds still from a weight
// of 1 / 0): every round sets m to the mean of the aligned shapes and each
// G_f to the proper rotation aligning x_f to m under the weights, until
// sum_p d_p falls by no more than 1e-12 of itself or after 100 rounds (a
// round that raises it, by rounding or the floor, is undone). The
// common rotation the convention leaves free is then the one that brings
// the G_f nearest the identity (the largest trace of sum_f G_f). Shapes
// that do not deform at all (d_p all 0) keep G_f = I exactly, as do shapes
// that hold a value that is not finite.
//
// shapes (3 x P x F, point p of frame f at 3(P f + p)) <- G_f S_f, each
// frame rotated about the origin as it is (not centred: with its camera
// turned to match, the projection and its translation stay the same);
// quaternions (4 x F, scalar part first, Hamilton convention) <- the unit
// quaternions of R_f G_f', each the product q_f conj(g_f) with g_f the
// quaternion of G_f of non-negative scalar part, so that the sign follows
// q_f's; rotations (3 x 3 x F, column-major) <- the G_f. *rounds (when not
// null) <- the rounds of reweighting made (0 when the shapes keep G_f = I).
// False, with nothing changed, when the working memory cannot be had.
bool objectFrame(double* shapes, double* quaternions, int32_t P, int32_t F, double* rotations, int32_t* rounds);

// The steady camera's frame: the per-frame rotation of the shapes under
// which their camera turns at one rate about one axis.
// Orthographic tracks fix each frame's shape only up to a rotation shared
// with its camera, R_f S_f = (R_f H_f') (H_f S_f). What ties the frames to
// one world is the camera's own motion: a camera at rest, on a tripod, a
// rig or a turntable, turns steadily. This convention makes it so: the
// cameras become the steady path P_f = P_0 exp((f - 1) [w]) (with [w] the
// cross-product matrix of w) nearest the given cameras C_f, in the sum over
// frames of ||C_f - P_f||^2 (Frobenius, on the 3 x 3 rotations whose rows
// are the camera's two rows and their cross product), and every shape turns
// with them, H_f = P_f' C_f, so that each camera sees what it saw. A camera
// at rest is the path with w = 0. Whatever the object does, its shapes keep
// the frame the camera's path gives them: an object that turns as a whole
// turns in its shapes.
//
// The path: w (the turn per frame, a rotation vector in the shapes' frame)
// starts from the mean step, the proper rotation nearest sum_f C_f' C_(f+1);
// for a given w the best P_0 is the proper rotation nearest
// sum_f C_f exp(-(f - 1) [w]); w is then refined by Gauss-Newton on the
// residuals C_f - P_f (P_0 refitted at every w; the Jacobian by central
// differences of step 1e-6), a step halved until the sum falls, until the
// step is below 1e-13 or the sum falls by at most 1e-15 of itself, after 50
// steps at most.
//
// The path is taken only when the given cameras stray from it by little:
// when the mean over frames of 2 sin(angle(H_f) / 2) is at most half the
// shapes' mean relative deformation, ||x_f - m|| / ||m|| (x_f frame f's
// centred shape, m their mean). A deformation of relative size d can pass
// for a turn of about d radians, so the given frame (that of least
// deformation) fixes each frame's turn only to about that; cameras that
// stray further are moving unsteadily (held in the hand), and the shapes
// and cameras are then left as they are, w NaN. The half was chosen on
// synthetic sequences (a deforming body that leans by up to 0.25 radians,
// before a camera whose rate of turn wanders by 0 to 0.03 radians a frame
// every frame): of those where the path gives the smaller error of the
// shapes against the world's it drops one, and of those where the
// least-deformation frame does better it keeps one, each close to the
// bound.
//
// shapes (3 x P x F, point p of frame f at 3(P f + p)) <- H_f S_f, each
// frame turned about the origin as it is (its translation unchanged);
// quaternions (4 x F, scalar part first, Hamilton convention) <- the unit
// quaternions of P_f, each signed to lie on the given one's side;
// rotations (3 x 3 x F, column-major) <- H_f times what they held (the
// rotations that brought the shapes to this frame so far); turn (3) <- w.
// Shapes that do not deform (every frame's the same) are left as they are,
// with their cameras and w NaN: a rigid object holds still, the frame in
// which nothing deforms. So are one frame and a value that is not finite.
// False, with nothing changed, when the working memory cannot be had.
bool steadyCamera(double* shapes, double* quaternions, int32_t P, int32_t F, double* rotations, double* turn);

// How well the cameras determine depth, and how much depth the shapes hold.
// With lambda ascending the eigenvalues of the mean R_f' R_f over the
// frames (cameraRows 2F x 3): *determination <- max(lambda_1, 0) /
// lambda_3, the spread of the viewing directions; *excess <- the shapes'
// RMS along each frame's viewing direction over the RMS of one of their
// in-image coordinates, sqrt(2 sum_f ||r3_f' C_f||^2 / sum_f ||R_f C_f||^2)
// with C_f = S_f - mean_p S_f and r3_f the viewing direction: about 1 for
// a body as deep as it is wide, whatever the cameras fitted, so that depth
// that ran away along with shrinking turns shows. shapes is 3 x P x F;
// centred (3 x P) and seen (2 x P) are one frame's scratch.
void depthMeasures(const double* cameraRows, const double* shapes, int32_t P, int32_t F, double* centred, double* seen,
                   double* determination, double* excess);

// How well the cameras determine the shape basis, depth included.
// With M = sum_f E[z~ z~']_f (x) R_f' R_f and M0 = sum_f E[z~ z~']_f (x) I3
// (z~ = [1; z_f], R_f frame f's two camera rows, cameraRows 2F x 3), the
// smallest over the largest eigenvalue of M relative to M0 (M v = lambda M0
// v): how much of every shape coordinate of the K + 1 basis shapes the
// cameras see, against what they would see of it from every side. For K = 0
// it is the spread of the viewing directions alone; with modes, cameras that
// turn only together with the modes' coefficients (a turning that explains
// the deformation rather than showing depth) leave it near 0. coeffMeans is
// K x F, coeffMoments F*K x K (rows fK..fK+K-1 hold E[z z']_f). 0 when M0 is
// not positive definite. work is sized for K (allocateDepthWork), so that
// nothing is allocated; NaN when it is not.
struct DepthWork {
    Eigen::MatrixXd M, M0, moments;
    Eigen::LLT<Eigen::MatrixXd> cholesky;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen;
};
double modeDepthDetermination(const double* cameraRows, const double* coeffMeans, const double* coeffMoments,
                              int32_t F, int32_t K, DepthWork* work);

// Sizes work for K modes; false when the memory cannot be had.
bool allocateDepthWork(int32_t K, DepthWork* work);

// Shapes without the depth their cameras do not determine.
// Every frame's points projected onto the plane of its camera's two rows:
// S_f <- r1 (r1' S_f) + r2 (r2' S_f), with r1 and r2 rows f and F + f of
// cameraRows (2F x 3, orthonormal per frame). What the camera sees of the
// shape (R_f S_f) is unchanged; the depth along its viewing direction
// becomes 0. shapes is 3 x P x F, changed in place.
void flattenDepth(const double* cameraRows, int32_t P, int32_t F, double* shapes);
