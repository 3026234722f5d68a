// Every frame's rotation refined for its shape, never fitting worse.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/rotationWork.h"

// W (2 x P x F, complete, centred), shapes (3 x P x F), Q (4 x F) with its
// camera rows cameraRows (2F x 3) and predicted (2 x P x F, the shapes seen
// through those rows). With sweep, the rotation sweep in the given frame
// order gives every frame a candidate; the sweep restarts each frame from
// its neighbour's rotation, so a candidate can fit worse than the frame's
// current rotation, and a frame whose candidate is clearly worse (cost
// above current (1 + 1e-6) + 1e-15) descends again from its own rotation
// alone. Without sweep, every frame takes only that descent. Each frame
// then keeps whichever of its rotation and its candidate fits it strictly
// better; Q, cameraRows and predicted are updated for the frames that
// changed. Returns the number of frames that took their own descent.
int32_t refineRotations(const double* W, const double* shapes, const int32_t* order, int32_t P, int32_t F, bool sweep,
                        double* Q, double* cameraRows, double* predicted, RotationWork* work);
