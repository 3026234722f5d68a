// How much the shapes changed between two states, seen from their cameras.
#pragma once

#include <cstdint>

// The shapes in camera coordinates, C_f = R_f S_f with R_f frame f's camera
// rotation (its two rows in cameraRows, 2F x 3, and their cross product) and
// S_f = basis(:, :, 1) + sum_k z_fk basis(:, :, k + 1) (basis 3 x P x
// (modes + 1), coeffMeans modes x F), do not change when the whole solution
// turns (basis by G, cameras by G') or the modes mix: they hold only what
// the projections determine, and they are what the errors of a
// reconstruction measure. *change <- ||C^A - C^B|| and *size <- ||C^B||
// (Frobenius norms over all frames), for the states A and B, over the first
// `rows` rows of every C_f: 3, or 2 for what the cameras see alone.
void cameraShapeChange(const double* rowsA, const double* basisA, const double* coeffA, const double* rowsB,
                       const double* basisB, const double* coeffB, int32_t P, int32_t F, int32_t modes,
                       int32_t rows, double* change, double* size);
