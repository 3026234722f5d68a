// The tracks' own checks, before anything is computed from them.
#pragma once
#include <cstdint>
#include "reconstructShape/core/reconstruction.h"

// W is 2 x P x F. Refuses Inf anywhere (invalidInput), fewer than 2 frames
// or fewer than 4 points (invalidShape: three points always lie in a plane,
// and no number of orthographic views determines a plane's tilt from three
// of its points), in that order. False with *error filled when refused.
bool checkTracks(const double* W, int32_t P, int32_t F, ReconstructionError* error);
