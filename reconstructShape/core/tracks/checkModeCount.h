// The number of deformation modes, checked against what the tracks can
// determine.
#pragma once
#include <cstdint>
#include "reconstructShape/core/reconstruction.h"

// K must be a finite, non-negative whole number (invalidInput) with 3K at
// most min(2F, P - 1) (tooManyModes). P >= 4 and F >= 2. *modes <- K. False
// with *error filled when refused.
bool checkModeCount(double K, int32_t P, int32_t F, int32_t* modes, ReconstructionError* error);
