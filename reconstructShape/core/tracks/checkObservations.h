// Whether every frame and every point is seen often enough to be placed.
#pragma once
#include <cstdint>
#include "reconstructShape/core/reconstruction.h"

// observed is the P x F mask (1 = seen). A frame with fewer than 2 observed
// points, then a point observed in fewer than 2 frames, is refused
// (underdetermined), naming the first such (1-based) and how many there are.
// False with *error filled when refused.
bool checkObservations(const uint8_t* observed, int32_t P, int32_t F, ReconstructionError* error);
