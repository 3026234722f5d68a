// The descents of one rotation sweep on frames whose moments are known.
#pragma once

#include <cstdint>

// The six scratch arrays every descent shares (see descendFrame.h): 83
// values in all.
struct DescentScratch {
    double* projRows;     // 6
    double* projRowsJac;  // 24
    double* projGram;     // 9
    double* projGramJac;  // 36
    double* trialQuat;    // 4
    double* gradient;     // 4
};

// quats (4F, in: the start of every frame, out: refined) and costs (F,
// out: the lowest cost recorded per frame) after a first descent of every
// frame from its own start, then five cycles of a forward sweep (frame i
// from frame i - 1's rotation) and a backward sweep (frame i from frame
// i + 1's): 11F - 10 descents for F >= 1. The moments are frameMoments'
// layout and are read only.
void sweepFrames(const double* imageEnergy, const double* shapeScatter, const double* crossScatter, int32_t F,
                 double* quats, double* costs, const DescentScratch& scratch);
