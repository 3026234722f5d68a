// The options' values, checked where a front end has not already done so.
#pragma once
#include "reconstructShape/core/reconstruction.h"

// maxIterations >= 0, tolerance finite and >= 0, starts >= 1, seed a finite
// whole number >= 0, display, start and objectFrame among their values (invalidInput,
// naming the option as the toolbox spells it). False with *error filled
// when refused.
bool checkOptions(const ReconstructionOptions& options, ReconstructionError* error);
