// The moments of every frame that the rotation cost reads.
#pragma once

#include <cstdint>

// For every frame f: imageEnergy[f] <- ||W_f||^2, shapeScatter(:, f) (9
// values from 9f) <- S_f S_f', crossScatter(:, f) (6 values from 6f) <-
// W_f S_f', with W_f = W's 2 x P block from 2Pf and S_f = S's 3 x P block
// from 3Pf. The sums are dotProduct's and the BLAS's, so that every caller
// gets the same bits for the same frame. Requires 0 <= P <= INT32_MAX / 2.
void frameMoments(const double* W, const double* S, int32_t P, int32_t F, double* imageEnergy, double* shapeScatter,
                  double* crossScatter);
