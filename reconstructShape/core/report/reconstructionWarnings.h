// What the caller is warned of about a finished reconstruction.
#pragma once
#include <cstdint>
#include <vector>
#include "reconstructShape/core/reconstruction.h"

// Below this depth determination the cameras are taken not to determine
// depth: about a +-10 degree sweep of the viewing direction.
constexpr double weakMotionLimit = 0.01;

// Appends, in this order: weakMotion when depthDetermination is below
// weakMotionLimit (saying whether the depth was returned as 0);
// implausibleDepth when depthExcess is above 2, or else notConverged when
// the fit did not converge and options.maxIterations > 0 (with no
// iterations allowed, not converging is what was asked for).
void reconstructionWarnings(double depthDetermination, double depthExcess, bool converged, int32_t iterations,
                            const ReconstructionOptions& options, std::vector<ReconstructionWarning>* warnings);
