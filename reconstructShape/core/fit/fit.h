// The fit, as the reconstruction calls it: one path from its start through
// the stages firstModes, ..., K, each run to its fixed point, and the
// choice between two paths' results. Its records are in fitState.h, its
// stages in stage.h and its steps in step.h.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "reconstructShape/core/fit/fitState.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/core/start/start.h"
#include "reconstructShape/core/tracks/tracks.h"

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
    // log p(W | the fit) of the observed entries in working units, the
    // coefficients integrated out under the fit's prior.
    double logLikelihood = 0;
    int32_t evaluations = 0;   // the quasi-Newton stages' likelihood evaluations
    double gradientSize = std::numeric_limits<double>::quiet_NaN();  // the last stage's final gradient in the curvature's metric
    bool converged = false;
    StartKind start = StartKind::rigid;
    double startCost = 0;
    double depthDetermination = 0;
    double depthExcess = 0;
    double depthStd = 0;   // depthProfile's relative standard deviation of the depth (profilePathDepth)
    double depthGain = 0;  // and what changing the depth gained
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

// How well the tracks fix the depth of a path's fit (depthProfile): its
// depthStd and depthGain, from the path's parameters. Run on the path that
// is kept only, after the paths are done with their memory. ok or
// outOfMemory.
ReconstructionStatus profilePathDepth(const PathTask& task, PathResult* path);

// The tracks as a path's fit reads them, pointCounts (F values) filled;
// order is left unset.
PathData pathData(const PreparedTracks& prepared, double* pointCounts);

// startPath() and then the path. outOfMemory and interrupted (the observer
// asked to stop) are returned as such; ok fills path.
ReconstructionStatus reconstructPath(const PathTask& task, ReconstructionTiming* timing, PathResult* path);

// The alternating steps that precede each quasi-Newton stage. The first
// alternating steps take the start's large errors out at a cost of one
// step each, before the quasi-Newton memory has pairs to learn the
// curvature from. Between 20 and 100 the whole fit's steps change by about
// a fifth, so the count is the middle of that range, not fitted to any
// sequence.
constexpr int32_t quasiNewtonWarmSteps = 50;

// True when candidate explains the tracks better than incumbent: passing the
// depth check (depthExcess <= 2) beats failing it; otherwise the higher
// log-likelihood wins (a finite one over NaN), a tie keeping the incumbent.
bool betterFit(const PathResult& candidate, const PathResult& incumbent);

// Every frame's shape under the coefficients' posterior means.
// basis 3 x P x (K + 1), coeffMeans K x F; shapes (3 x P x F) <- H0 +
// sum_k E[z_fk] Hk for every frame (the modes' sum, in order, then H0).
void expectedShapes(const double* basis, const double* coeffMeans, int32_t P, int32_t F, int32_t K, double* shapes);
