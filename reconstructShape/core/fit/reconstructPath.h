// One way to the reconstruction: the start, then the stages firstModes,
// firstModes + 1, ..., K, each run to its fixed point.
#pragma once
#include <cstdint>
#include <vector>
#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/core/start/startRotations.h"

// The checked tracks in the core's working units (see reconstruct()).
// tracks and centred are read by startPath() alone: a path that is given
// its start does without them.
struct PreparedTracks {
    const double* tracks = nullptr;        // 2F x P, centred and scaled, frame f in rows 2f, 2f + 1
    const double* centred = nullptr;       // the same values, 2 x P x F, missing entries completed
    const double* translations = nullptr;  // 2 x F, of the completed tracks, scaled
    const double* W = nullptr;             // 2 x P x F, scaled, uncentred, NaN where missing
    const uint8_t* observed = nullptr;     // P x F, 1 = seen
    const double* givenQ = nullptr;        // 4 x F starting rotations, or nullptr
    int32_t P = 0;
    int32_t F = 0;
    int32_t shapeLimit = 0;  // floor(min(2F, P - 1) / 3)
    double outScale = 1;     // W's units per working unit (history and display use it)
    int32_t missingCount = 0;
};

// The end of one path, in working units (history and stages in W's units,
// as reported).
struct PathResult {
    std::vector<double> Q;             // 4 x F
    std::vector<double> cameraRows;    // 2F x 3
    std::vector<double> basis;         // 3 x P x (K + 1)
    std::vector<double> translations;  // 2 x F
    std::vector<double> coeffMeans;    // K x F
    std::vector<double> frameShapes;   // 3 x P x F
    std::vector<double> history;       // rows of 6
    std::vector<double> stages;        // rows of 6
    double noiseVariance = 0;
    double a = 0;
    bool converged = false;
    StartKind start = StartKind::rigid;
    double startCost = 0;
    double depthDetermination = 0;
    double depthExcess = 0;
};

// Where a path begins: the start's rotations and mean shape, the first basis
// of firstModes modes and its noise variance (state sized for K modes, its
// mode count firstModes), and how the rotations were found.
struct PathStart {
    PathState state;
    StartKind kind = StartKind::rigid;
    double cost = 0;  // the non-rigid start's cost; NaN for any other
};

// One path's task: the tracks, the options, where its iterations are
// reported, and its stages firstModes, firstModes + 1, ..., K.
struct PathTask {
    const PreparedTracks* prepared = nullptr;
    const ReconstructionOptions* options = nullptr;
    ReconstructionObserver observer;
    int32_t K = 0;
    int32_t firstModes = 0;
    // Iterations already reported in this call: the observer's count
    // continues from it.
    int32_t iterationsBefore = 0;
};

// The start of the task's path, from the prepared tracks and centred. ok or
// outOfMemory.
ReconstructionStatus startPath(const PathTask& task, ReconstructionTiming* timing, PathStart* start);

// The path from a start made by startPath() for the same K and firstModes
// (its state is moved from); the prepared tracks and centred are not read.
ReconstructionStatus reconstructPath(const PathTask& task, PathStart* start, ReconstructionTiming* timing,
                                     PathResult* path);

// startPath() and then the path. outOfMemory and interrupted (the observer
// asked to stop) are returned as such; ok fills path.
ReconstructionStatus reconstructPath(const PathTask& task, ReconstructionTiming* timing, PathResult* path);

// True when candidate explains the tracks better than incumbent: passing the
// depth check (depthExcess <= 2) beats failing it; otherwise the lower final
// RMS wins, a tie keeping the incumbent.
bool betterFit(const PathResult& candidate, const PathResult& incumbent);
