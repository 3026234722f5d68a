// The object's frame: the per-frame rotation of the shapes under which they
// deform least, moved from the cameras into the shapes.
#pragma once
#include <cstdint>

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
