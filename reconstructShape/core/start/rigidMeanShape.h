// The one shape that best explains every frame under its camera rows.
#pragma once
#include <cstdint>

// cameraRows is 2F x 3 (frame f's rows in rows f and F + f, column-major),
// centred the centred tracks, 2 x P x F. shape (3 x P) <- the least-squares
// shape pinv(sum_f R_f' R_f) sum_f R_f' W_f (the pseudo-inverse: when every
// frame shares one viewing direction the depth is not determined and the
// shape lies in the image plane); fit (F values, or nullptr) <- per frame
// <W_f, R_f shape>, negative when the frame is explained better by the
// opposite sign of its rows. False when the working memory cannot be had.
bool rigidMeanShape(const double* cameraRows, const double* centred, int32_t P, int32_t F, double* shape,
                    double* fit);
