// Every frame's rotation refined for its shape, never fitting worse.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/rotationWork.h"

// task's W and shapes, and cameras' Q with its camera rows and the shapes
// seen through them. With task.sweep, the rotation sweep in the given frame
// order gives every frame a candidate; the sweep restarts each frame from
// its neighbour's rotation, so a candidate can fit worse than the frame's
// current rotation, and a frame whose candidate is clearly worse (cost
// above current (1 + 1e-6) + 1e-15) descends again from its own rotation
// alone. Without the sweep, every frame takes only that descent. Each frame
// then keeps whichever of its rotation and its candidate fits it strictly
// better; the cameras' Q, rows and predicted are updated for the frames
// that changed. Returns the number of frames that took their own descent.
int32_t refineRotations(const RotationTask& task, const CameraSet& cameras, RotationWork* work);
