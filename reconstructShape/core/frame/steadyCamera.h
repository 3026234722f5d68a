// The steady camera's frame: the per-frame rotation of the shapes under
// which their camera turns at one rate about one axis.
#pragma once
#include <cstdint>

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
