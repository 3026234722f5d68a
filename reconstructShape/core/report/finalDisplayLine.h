// The one line a reconstruction prints at its end.
#pragma once
#include <cstdint>
#include <string>

// "reconstructShape: converged after 12 iterations (0.3 s), rigid start,
// direct path; reprojection RMS 0.0101, noise std 0.0102 (W units)" and a
// newline; "not converged" when it did not; NaN printed as Octave does.
std::string finalDisplayLine(bool converged, int32_t iterations, double seconds, const std::string& start,
                             const std::string& path, double rms, double noiseStd);
