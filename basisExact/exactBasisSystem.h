// The normal equations of the shape basis in the per-point form the exact
// solve uses.
//
// With x_p = [H_0(:,p); H_1(:,p); ...; H_K(:,p)] (n = 3(K+1) values) the
// expected least-squares objective decouples by point into A x_p = b_p with
//     A   = sum_f Ebar_f (x) G_f,             the same n x n matrix for every point,
//     b_p = sum_f zbar_f (x) (R_f' w_fp),
// zbar_f = [1; mu_f], Ebar_f = [1, mu_f'; mu_f, E[z z']_f], G_f = R_f' R_f and
// w_fp = [u_fp; v_fp]. Every sum runs over the frames in ascending order,
// one addition per frame and entry, so the same inputs give the same bits.
#pragma once

#include <cstdint>

// A (n x n, column-major, n = 3(K+1)) <- sum_f Ebar_f (x) G_f: entry
// (3j + r, 3k + c) is sum_f Ebar_f(j, k) G_f(r, c). coeffMeans is K x F,
// coeffMoments F*K x K (rows fK..fK+K-1 the second moment of frame f, used
// as it stands), cameraRows 2F x 3 (row f the first rotation row of frame
// f, row F+f its second).
void formBasisMatrix(const double* coeffMeans, const double* coeffMoments, const double* cameraRows, int32_t F,
                     int32_t K, double* A);

// rhs (3P(K+1) values, the basis vector's layout) <- the right-hand sides:
// entry 3j + c of b_p at j*3P + 3p + c, that is sum_f zbar_f(j) (R_f' w_fp)(c).
// firstCoords and secondCoords are F x P.
void formBasisRightHandSides(const double* firstCoords, const double* secondCoords, const double* coeffMeans,
                             const double* cameraRows, int32_t F, int32_t P, int32_t K, double* rhs);
