// A first shape basis for given camera rows.
#pragma once
#include <cstdint>
// centred is 2 x P x F (centred, complete), cameraRows 2F x 3 (frame f's
// rows in rows f and F + f), meanShape 3 x P. basis (3 x P x (K + 1)) <- the
// mean shape, then the K principal directions of what it leaves unexplained
// in each frame, back-projected by the frame's rows and scaled to the spread
// of their coefficients; noiseVariance <- the mean squared residual of the
// mean shape per image coordinate. False when the working memory cannot be
// had.
bool initialBasis(const double* centred, const double* cameraRows, const double* meanShape, int32_t P,
                  int32_t F, int32_t K, double* basis, double* noiseVariance);
