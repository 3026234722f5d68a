// The text a user sees: numbers written as Octave writes them, the final
// display line, and the warnings a reconstruction raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reconstructShape/core/reconstruction.h"

// Numbers in messages as the toolbox's Octave/MATLAB code prints them, so
// that the core's messages match the .m front end's text for text.
// printf into a string.
std::string messageText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A double through "%d" as Octave prints it: a whole number in the 64-bit
// range as that integer (saturated at its ends), anything else as "%g"
// would, NaN and Inf as "NaN" and "Inf".
std::string octaveInteger(double value);

// A double through a floating conversion such as "%.3g" or "%.1f": the C
// text for finite values, "NaN", "Inf" and "-Inf" otherwise.
std::string octaveNumber(double value, const char* format);

// The one line a reconstruction prints at its end.
// "reconstructShape: converged after 12 iterations (0.3 s), rigid start,
// direct path; reprojection RMS 0.0101, noise std 0.0102 (W units)" and a
// newline; "not converged" when it did not; NaN printed as Octave does.
std::string finalDisplayLine(bool converged, int32_t iterations, double seconds, const std::string& start,
                             const std::string& path, double rms, double noiseStd);

// What the caller is warned of about a finished reconstruction.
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
