// The working memory of the iteration's rotation step, allocated once.
#pragma once

#include <cstdint>
#include <vector>
#include "rotation/sweepFrames.h"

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
