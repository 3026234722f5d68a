// The given starting rotations, checked.
#pragma once
#include <cstdint>
#include "reconstructShape/core/reconstruction.h"

// Q is the caller's rows x columns array (columns -1: F, the size already
// matched). It must be 4 x F, finite, with no all-zero column
// (invalidInput). False with *error filled when refused.
bool checkQuaternions(const double* Q, int32_t rows, int32_t columns, int32_t F, ReconstructionError* error);
