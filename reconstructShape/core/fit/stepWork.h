// The working memory of one alternating step, allocated once per path.
#pragma once

#include <cstdint>
#include <vector>
#include "reconstructShape/core/fit/rotationWork.h"

// Sized for the path's largest mode count K; laid out for the current one.
struct StepWork {
    std::vector<double> coeffMoments;  // F*modes x modes
    std::vector<double> residuals;     // F
    std::vector<double> filled;        // 2 x P x F
    std::vector<double> lagMoments;    // modes x modes
    std::vector<double> basisVector;   // 3P(modes + 1)
    // 3 x P x F. Until the step's shapes are formed it holds the
    // back-projection of a new mode (3P x F), in addMode().
    std::vector<double> frameShapes;
    // 2 x P x F. Until the step's prediction is formed it holds the filled
    // points as the basis reads them: the first coordinates (F x P), then
    // the second (F x P).
    std::vector<double> predicted;
    RotationWork rotations;
};

// Sizes every array for P points, F frames and K modes; false when the
// memory cannot be had.
bool allocateStepWork(int32_t P, int32_t F, int32_t K, StepWork* work);
