// Cost of one frame's rotation and its gradient, through the frame's moments.
//
// A quaternion q = (q0, q1, q2, q3), scalar part first and of any non-zero
// length, stands for the rotation of q/|q| (Hamilton convention). Its
// projection Pi(q) is the first two rows of that rotation. With the frame's
// moments
//     imageEnergy  = ||W_f||^2            (sum of squares of the 2P measurements)
//     shapeScatter = S_f * S_f'           (3 x 3, column-major, symmetric)
//     crossScatter = W_f * S_f'           (2 x 3, column-major)
// the cost ||W_f - Pi(q) * S_f||^2 equals
//     <Pi'Pi, shapeScatter> + (imageEnergy - 2 <Pi, crossScatter>),
// so an evaluation costs the same for any number of points.
//
// Scratch outputs, all column-major and owned by the caller:
//     projRows     6 values   Pi(q) as R11, R21, R12, R22, R13, R23
//     projGram     9 values   Pi(q)' * Pi(q), both halves stored
//     projRowsJac  24 values  column i: d projRows / d q_i
//     projGramJac  36 values  column i: Pi(q)' * (d Pi / d q_i), a 3 x 3 matrix
//
// On a processor with AVX2, frameCostGradient forms the gradient four lanes
// at a time; every output has the same bits as on any other processor.
#pragma once

// cost(q) = <projGram, shapeScatter> + (imageEnergy - 2 <projRows, crossScatter>); writes projRows, projGram.
double frameCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                 double* projRows, double* projGram);

// cost(q) as frameCost, and gradient[i] = d cost / d q_i for the unnormalised q; writes all four scratch arrays.
double frameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                         const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                         double* projGramJac);
