// Noise-free tracks of a known low-rank shape basis under known rotations,
// for the start steps' tests, and the comparisons they need.
#pragma once

#include <cstdint>
#include <vector>

namespace startFixtures {

struct Tracks {
    int32_t P = 0, F = 0, K = 0;
    std::vector<double> Q;            // 4 x F, the true unit quaternions
    std::vector<double> cameraRows;   // 2F x 3, frame f's rows in rows f and F + f
    std::vector<double> basis;        // 3 x P x (K + 1), every shape centred
    std::vector<double> coefficients; // K x F
    std::vector<double> centred;      // 2 x P x F
    std::vector<double> tracks;       // 2F x P, frame f in rows 2f and 2f + 1
};

// Random rotations, a random centred mean shape and K centred modes, the
// coefficients N(0, modeScale^2); the frames' shapes seen through their
// rotations, no noise.
Tracks makeTracks(int32_t P, int32_t F, int32_t K, unsigned seed, double modeScale = 0.3);

// 2F x 3 stacked (rows f, F + f) from interleaved (rows 2f, 2f + 1).
std::vector<double> stackRows(const std::vector<double>& interleaved, int32_t F);

// How far `rows` are from truth G for the best orthogonal-or-not G in the
// least-squares sense (both 2F x 3 stacked): *fitError <- the largest
// entry of truth G - rows, *orthogonality <- the largest entry of G'G - I.
void globalTransformFit(const std::vector<double>& truth, const std::vector<double>& rows, int32_t F,
                        double* fitError, double* orthogonality);

}  // namespace startFixtures
