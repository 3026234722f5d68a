// Tracks of a turning, bending object, for the tests of the object frames.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// A bending object before a camera that turns by 0.2 radians a frame about
// the image's vertical, with a translation per frame; sway (0 for none)
// also moves the image's vertical with the object's depth, by
// sway sin(0.3 f). W is 2 x P x F.
inline std::vector<double> bendingTracks(int32_t P, int32_t F, double sway)
{
    std::vector<double> W(2 * size_t(P) * F);
    for (int32_t f = 0; f < F; ++f)
        for (int32_t p = 0; p < P; ++p) {
            const double x = std::sin(1.7 * p + 0.3), y = std::cos(2.3 * p), z = std::sin(0.9 * p * p);
            const double bend = 0.3 * std::sin(0.5 * f) * x * x;
            const double a = 0.2 * f;
            W[2 * (size_t(P) * f + p)] = 40 * (std::cos(a) * x + std::sin(a) * (z + bend)) + 3.0 * f;
            W[2 * (size_t(P) * f + p) + 1] = 40 * (y + sway * std::sin(0.3 * f) * z) - 1.5 * f;
        }
    return W;
}
