// The working memory of the iteration's rotation step, allocated once.
#pragma once

#include <cstdint>
#include <vector>
#include "rotation/sweepFrames.h"

// What one rotation step refines every frame's rotation for.
struct RotationTask {
    const double* W = nullptr;       // 2 x P x F, complete, centred
    const double* shapes = nullptr;  // 3 x P x F
    const int32_t* order = nullptr;  // F: the sweep's frame order, 0-based
    int32_t P = 0;
    int32_t F = 0;
    bool sweep = true;  // the sweep gives the candidates, not only each frame's own descent
};

// The cameras a rotation step refines in place.
struct CameraSet {
    double* Q = nullptr;          // 4 x F
    double* rows = nullptr;       // 2F x 3, their camera rows
    double* predicted = nullptr;  // 2 x P x F, the shapes seen through them
};

// The moments are kept in the sweep's frame order: slot j holds frame
// order[j], and slotOf[f] is frame f's slot.
struct RotationWork {
    std::vector<double> imageEnergy;         // F
    std::vector<double> shapeScatter;        // 9 x F
    std::vector<double> crossScatter;        // 6 x F
    std::vector<double> slotQuats;           // 4 x F, in slot order
    std::vector<double> slotCosts;           // F
    std::vector<int32_t> slotOf;             // F
    std::vector<double> descentValues;       // 83: the descents' scratch
    std::vector<double> currentCosts;        // F
    std::vector<double> candidates;          // 4 x F
    std::vector<double> candidateRows;       // 2F x 3
    std::vector<double> candidatePredicted;  // 2 x P: one frame's
    std::vector<double> candidateCosts;      // F
    std::vector<uint8_t> worse;              // F
    DescentScratch scratch{};                // views of descentValues
};

// Sizes every array for P points and F frames; false when the memory cannot
// be had.
bool allocateRotationWork(int32_t P, int32_t F, RotationWork* work);
