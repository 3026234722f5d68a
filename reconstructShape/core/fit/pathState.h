// What the iteration of one path carries from step to step, and the data
// it reads, in the core's working units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The iteration's state. Every array is sized once for the path's largest
// mode count K; basis and coeffMeans use the first (modes + 1) 3P and
// modes F values, laid out for the current mode count.
struct PathState {
    std::vector<double> Q;             // 4 x F
    std::vector<double> cameraRows;    // 2F x 3, frame f's rows in rows f and F + f
    std::vector<double> basis;         // 3 x P x (modes + 1), centred over the points
    std::vector<double> translations;  // 2 x F
    std::vector<double> coeffMeans;    // modes x F
    double noiseVariance = 0;
    double a = 0;
    bool sweeping = true;  // the rotations still take the sweep, not only their own descents
    int32_t modes = 0;
};

// The tracks as the iteration reads them.
struct PathData {
    const double* W = nullptr;          // 2 x P x F, NaN where missing
    const uint8_t* observed = nullptr;  // P x F, 1 = seen
    const double* pointCounts = nullptr;  // F: the points seen in each frame
    const int32_t* order = nullptr;     // F: the rotation sweep's frame order
    int32_t P = 0;
    int32_t F = 0;
    double observedCount = 0;  // points seen over all frames
    double rmsFloor = 1e-8;
    // The RMS's own rounding: it is computed from offsets of tracks whose
    // spread is 1 in these units, each rounded to about eps, so changes below
    // a few dozen eps are rounding, not convergence.
    double rmsRounding = 64 * 2.220446049250313e-16;
};

// Sizes state's arrays for K modes (state->modes is left alone); false when
// the memory cannot be had.
bool allocatePathState(int32_t P, int32_t F, int32_t K, PathState* state);

// *to <- from, both allocated for the same P, F and K; copies without
// allocating.
void copyPathState(const PathState& from, PathState* to);
