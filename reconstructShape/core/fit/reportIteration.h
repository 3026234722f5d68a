// What the iteration reports after every step.
#pragma once

#include <cstdint>
#include <vector>
#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/reconstruction.h"

// Where one path's iterations are reported.
struct IterationReport {
    const ReconstructionObserver* observer = nullptr;
    bool showIterations = false;   // print one line per iteration
    double outScale = 1;           // W's units per working unit
    int32_t iterationsBefore = 0;  // iterations reported by earlier paths of the call
    int32_t P = 0;
    int32_t F = 0;
    std::vector<double>* history = nullptr;  // rows of 6, one appended per iteration
};

// One step as it is reported: its RMS, the stop rule's latest estimate, its
// number within the path and its seconds.
struct StepRecord {
    double rms = 0;
    double distance = 0;
    int32_t iteration = 0;
    double seconds = 0;
};

// history <- one more row [rms, noise std, distance, a, modes, seconds]
// (rms and noise std in W's units); with showIterations the line
// "  modes  iteration  RMS  noise std  a  distance  seconds" is printed
// (iteration numbered within the path, Inf and NaN written as Inf, -Inf and
// NaN in their field's width); the observer's iteration call gets the
// shapes and rms in W's units, the iteration counted over the whole call.
// frameShapes (3 x P x F, the step's shapes, which no later step reads) is
// scaled to W's units in place when there is an iteration call.
// ok, outOfMemory (the history could not grow) or interrupted (the observer
// asked to stop).
ReconstructionStatus reportIteration(const IterationReport& report, const PathState& state, const StepRecord& step,
                                     double* frameShapes);

// Prints through the observer (when it prints): text as given.
void printText(const ReconstructionObserver& observer, const char* text);
