// The working memory of one alternating step, allocated once per path.
#pragma once

#include <cstdint>
#include <vector>
#include "reconstructShape/core/rotationWork.h"

// Sized for the path's largest mode count K; laid out for the current one.
struct StepWork {
    std::vector<double> coeffMoments;  // F*modes x modes
    std::vector<double> residuals;     // F
    std::vector<double> filled;        // 2 x P x F
    std::vector<double> lagMoments;    // modes x modes
    std::vector<double> firstCoords;   // F x P
    std::vector<double> secondCoords;  // F x P
    std::vector<double> basisVector;   // 3P(modes + 1)
    std::vector<double> frameShapes;   // 3 x P x F
    std::vector<double> predicted;     // 2 x P x F
    std::vector<double> back;          // F x 3P, the back-projection of a new mode (empty when none is added)
    RotationWork rotations;
};

// Sizes every array for P points, F frames and K modes (back only when
// addsModes); false when the memory cannot be had.
bool allocateStepWork(int32_t P, int32_t F, int32_t K, bool addsModes, StepWork* work);
