// The normal equations of the shape basis, summed frame by frame.
//
// Unknowns: basisVector = [H_0; H_1; ...; H_K], n = 3P(K + 1), block k at
// k*3P, point-major within a block (coordinate c of point p at 3p + c).
//
// The n x n system matrix sum_f Z_f (x) (I_P (x) G_f) couples only the three
// coordinates of one point across the K + 1 blocks, and every point's
// coupling is the same 3(K + 1) x 3(K + 1) block
//     T(3j + r, 3k + c) = sum_f Z_f(j, k) * G_f(r, c),
// formed with the same additions in the same frame order for every point.
// normalMatrix therefore holds T alone: row 3j + r, column 3k + c of T is
// the system's entry at row j*3P + 3p + r, column k*3P + 3p + c, for every
// point p, and every entry off that block pattern is exactly 0.0. Storing
// the n x n matrix would cost 8n^2 bytes (tens of gigabytes at a few
// thousand points) and a page-sized stride per row in the solver, for
// values that repeat P times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basis/rowMatrix.h"

// normalMatrix (T, 3(K+1) x 3(K+1)) += sum_f Z_f (x) G_f and normalRhs
// (1 x n) += sum_f z_f (x) g_f, frames in ascending order; both must be zero
// on entry. Inputs: firstCoords, secondCoords F x P, coeffMeans K x F,
// coeffMoments F*K x K, cameraRows 2F x 3 (at least; P >= 1 when F >= 1).
// Returns 0, or the byte size of a working matrix that could not be had
// (nothing is then added and nothing stays allocated).
size_t assembleNormalEquations(RowMatrix firstCoords, RowMatrix secondCoords, RowMatrix coeffMeans,
                               RowMatrix coeffMoments, RowMatrix cameraRows, int32_t frameCount,
                               int32_t pointCount, int32_t modeCount, RowMatrix normalMatrix,
                               RowMatrix normalRhs);
