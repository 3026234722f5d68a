// What the fit carries and works in: the iteration's state and the tracks
// it reads, the working memory of a step and of a stage, the stop rule's
// record, what is reported after every step, and the records one path's
// stages share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "reconstructShape/core/frame/frame.h"
#include "reconstructShape/core/reconstruction.h"
#include "rotation/sweepFrames.h"

// The iteration's state, in the core's working units. Every array is sized once for the path's largest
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
    // The depth prior's precision 1 / tau^2 in working units (0: none): every
    // frame's every point observed at depth 0 along the camera's viewing
    // direction with variance tau^2 (see likelihoodGradient).
    double depthPrecision = 0;
    // The camera-motion prior's precision 1 / s^2 (0: none): the change of
    // the camera's turn from frame to frame, in radians, has standard
    // deviation s per component (see cameraMotionPrior).
    double cameraPrecision = 0;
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

// What one rotation step refines every frame's rotation for.
struct RotationTask {
    const double* W = nullptr;       // 2 x P x F, complete, centred
    const double* shapes = nullptr;  // 3 x P x F
    const int32_t* order = nullptr;  // F: the sweep's frame order, 0-based
    int32_t P = 0;
    int32_t F = 0;
    bool sweep = true;  // the sweep gives the candidates, not only each frame's own descent
    // 9 x F or nullptr: each frame's sum over its seen points of the shape's
    // posterior covariance (3 x 3). The rotation cost is then the expected
    // squared residual, ||W_f - R S_f||^2 + trace(R Cov_f R'), not only the
    // mean shape's.
    const double* shapeCovariance = nullptr;
};

// The cameras a rotation step refines in place.
struct CameraSet {
    double* Q = nullptr;          // 4 x F
    double* rows = nullptr;       // 2F x 3, their camera rows
    double* predicted = nullptr;  // 2 x P x F, the shapes seen through them
};

// The working memory of the rotation step, allocated once. The moments are
// kept in the sweep's frame order: slot j holds frame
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

// What the shapes rule's last check saw: the state's cameras, basis and coefficients
// (which make its shapes), and the relative change since the check before.
// Where they fit shapeKeepBudget, or an idle array of their size is lent
// for a while, the held state's shapes in camera coordinates are kept too,
// as the check formed them, so that the next check reads them instead of
// forming them again.
struct ShapeCheckpoint {
    std::vector<double> cameraRows;  // 2F x 3
    std::vector<double> basis;       // 3 x P x (modes + 1)
    std::vector<double> coeffMeans;  // modes x F
    // 3 x P x F, C_f of the held state: ownShapes within the budget, else a
    // lent array (lendCameraShapes), else nullptr (nothing is kept).
    double* cameraShapes = nullptr;
    std::vector<double> ownShapes;
    std::vector<double> frameShapes;   // 3P x 2: the check's scratch, one frame's shape of each state
    bool held = false;               // a state is held
    bool shapesHeld = false;         // cameraShapes are the held state's, at shapesModes modes
    int32_t shapesModes = 0;
    double lastChange = 0;           // valid once two checks are made
    bool haveChange = false;
    int32_t rows = 3;                // the rows of C_f that lastChange counts

    // A copy would keep its shapes in the original's array; a move keeps them.
    ShapeCheckpoint() = default;
    ShapeCheckpoint(const ShapeCheckpoint&) = delete;
    ShapeCheckpoint& operator=(const ShapeCheckpoint&) = delete;
    ShapeCheckpoint(ShapeCheckpoint&&) = default;
    ShapeCheckpoint& operator=(ShapeCheckpoint&&) = default;
};

// The working memory of one alternating step, allocated once per path:
// sized for the path's largest mode count K, laid out for the current one.
struct StepWork {
    std::vector<double> coeffMoments;  // F*modes x modes
    std::vector<double> residuals;     // F
    std::vector<double> filled;        // 2 x P x F
    std::vector<double> lagMoments;    // modes x modes
    std::vector<double> basisVector;   // 3P(modes + 1)
    std::vector<double> shapeCovariance;  // 9 x F: see RotationTask
    std::vector<double> modeScatter;      // 9 x modes^2: the modes' summed products over the points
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

// What a stage waits for. A stage on the way to K only prepares the next
// one's start, and ends when its fit settles: the RMS. The stage at K ends
// when its shapes settle, seen from their cameras, which is what a
// reconstruction's errors measure and what the RMS can leave unsettled
// (depth that the fit barely sees, still on its way).
enum class StopRule { fit, shapes };

// A stage's stop rule, how often it is read, and its last estimate.
struct StopCheck {
    StopRule rule = StopRule::fit;
    size_t fitWindow = 10;     // the fit rule reads windows of this many counts
    int32_t shapeWindow = 50;  // the shapes rule checks every this many counts
    double distance = std::numeric_limits<double>::infinity();  // the last estimate
    bool checked = false;      // whether the last call made an estimate
};

// The working memory of one stage's iteration beyond the step's own,
// allocated once per path.
struct StageWork {
    PathState candidate1;    // the state after stride plain iterations (after 2 stride it is the state's own)
    PathState extrapolated;  // the extrapolated state, then its stabilising iteration
    // stageParameters' layout, for K modes: theta0, theta1 and theta2, then
    // in their places the extrapolated theta, r and v.
    std::vector<double> theta0, theta1, theta2;
    std::vector<double> values;  // the RMS the fit rule reads; grows, reserved for a few thousand
    ShapeCheckpoint checkpoint;  // the shapes rule's last check
    DepthWork depth;             // sized for K
    StopCheck stop;              // the stage's stop rule, set as it starts
};

// Sizes everything for P points, F frames and K modes; false when the memory
// cannot be had.
bool allocateStageWork(int32_t P, int32_t F, int32_t K, int32_t maxIterations, StageWork* work);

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

// What every stage of a path reads and none changes.
struct FitProblem {
    PathData data;                                   // the tracks
    const ReconstructionOptions* options = nullptr;  // the caller's
    IterationReport report;                          // where every step is reported
};

// The working memory of a path's stages, allocated once per path, and the
// clock its parts add their seconds to.
struct FitWork {
    StepWork step;
    StageWork stage;
    ReconstructionTiming* timing = nullptr;
};

// One stage: what it waits for and where it starts on the path, then what
// came of it.
struct StageRun {
    StopRule rule = StopRule::fit;
    int32_t done = 0;        // the path's iterations before this stage
    int32_t iterations = 0;  // <- the stage's steps
    bool converged = false;  // <- whether it stopped at its fixed point
};
