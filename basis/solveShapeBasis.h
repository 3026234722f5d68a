// One call of basisSolve on host arrays: import, assemble, solve from a
// partly random start, return the basis as an n x 1 column.
#pragma once

#include <cstddef>

#include "host/hostApi.h"
#include "host/hostErrors.h"

// Positions of the five inputs, as the caller passes them.
enum BasisInput {
    IN_FIRST_COORDS,   // F x P, first image coordinate of point p in frame f
    IN_SECOND_COORDS,  // F x P, second image coordinate
    IN_COEFF_MEANS,    // K x F, expected mode coefficients per frame
    IN_COEFF_MOMENTS,  // F*K x K, their second moments, one K x K block per frame
    IN_CAMERA_ROWS,    // 2F x 3, first rotation rows, then second rotation rows
    IN_END
};

// The input's name, e.g. "cameraRows".
const char* basisInputName(int position);

// basisVector = [H_0; ...; H_K] (n = 3P(K + 1)) solving the shape basis's
// normal equations, as a new n x 1 host array; prints "Large CG error\n"
// when the final squared residual exceeds 0.01 or is not a number. Inputs
// are full double arrays (a complex one is read through its real part).
// On failure returns nullptr with nothing left allocated, and puts the
// error's kind and message in errorKind and message.
mxArray* solveShapeBasis(const mxArray* firstCoords, const mxArray* secondCoords, const mxArray* coeffMeans,
                         const mxArray* coeffMoments, const mxArray* cameraRows, HostErrorKind* errorKind,
                         char* message, size_t messageSize);
