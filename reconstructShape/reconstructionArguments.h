// The reconstruction gateway's inputs read and checked: the tracks W, the
// mode count K and the options struct that reconstructShape.m parsed. Only
// their classes and shapes are checked here; their values (K's range, the
// observations, the quaternions) are the core's to check.
#pragma once

#include <cstdint>

#include "host/hostApi.h"
#include "reconstructShape/core/reconstruction.h"

struct ReconstructionArguments {
    ReconstructionInput input;
    ReconstructionOptions options;
    const mxArray* outputFcn = nullptr;  // a function handle, or nullptr for none
};

// Reads W (2 x P x F real full double, or 2 x P for one frame), K (a real
// numeric scalar) and options (a struct with the fields maxIterations,
// tolerance, display, start, starts, seed, quaternions, coarseToFine,
// temporalPrior, acceleration, objectFrame and outputFcn). Raises <module>:invalidInput,
// invalidShape or tooLarge, naming the argument; holds no memory.
ReconstructionArguments readReconstructionArguments(const char* module, const mxArray* W, const mxArray* K,
                                                    const mxArray* options);
