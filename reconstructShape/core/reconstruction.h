// The whole reconstruction of a deforming shape from 2-D tracks, host-free:
// the start, the alternating iteration at each mode count, and the choice
// between all modes at once and one mode at a time. The toolbox's gateway
// and the Python binding are thin layers over reconstruct().
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

enum class DisplayLevel { off, final, iter };
enum class StartMode { automatic, nonrigid, rigid, leading };
// The frame of the returned shapes: the one in which their camera turns
// steadily (steadyCamera in frame/frame.h; from the least-deformation
// frame), the one in which they deform least (objectFrame), or the model's
// own (the basis's frame, in which the iteration left them).
enum class ObjectFrame { steadyCamera, leastDeformation, model };
// How each stage maximises the likelihood: quasi-Newton steps on the exact
// log-likelihood after a few alternating steps, or the alternating
// iteration alone (each part given the others) to its fixed point.
enum class Solver { quasiNewton, alternating };

struct ReconstructionOptions {
    int32_t maxIterations = 20000;  // per mode count
    double tolerance = 1e-4;
    DisplayLevel display = DisplayLevel::final;
    StartMode start = StartMode::automatic;
    int32_t starts = 10;  // random starts of the non-rigid start's minimiser
    double seed = 1;      // whole number >= 0
    bool coarseToFine = true;
    bool temporalPrior = true;
    bool acceleration = true;
    Solver solver = Solver::quasiNewton;
    ObjectFrame objectFrame = ObjectFrame::steadyCamera;
    // When the cameras do not determine depth (the weakMotion warning), the
    // shapes' depth along each camera's viewing direction is returned as 0
    // rather than as the iteration left it.
    bool zeroUndeterminedDepth = true;
    // A weak prior on depth (the quasi-Newton solver's), 0 for none: each
    // frame's basis shapes along the camera's viewing direction held to a
    // mean square of depthPrior times the tracks' in-image variance per
    // coordinate.
    double depthPrior = 0;
    // A prior on the camera's motion (the quasi-Newton solver's), 0 for
    // none: the change of the camera's turn from one frame to the next has
    // standard deviation cameraPrior radians about each axis.
    double cameraPrior = 0;
    // With no camera prior of the caller's (not even 0): where the kept
    // fit's cameras turn to and fro, both ways to K again under the camera
    // prior, released to the tracks alone (see steadyCameraLevel).
    bool steadyCameraPath = true;
    // Where neither way to K converges, both again from under the depth
    // prior, released to the tracks' own maximum (the quasi-Newton solver's,
    // without a depthPrior of the caller's).
    bool search = false;
};

// W is 2 x P x F column-major (point p of frame f at 2(P f + p)), NaN where
// a point is missing; quaternions is 4 x F or nullptr.
struct ReconstructionInput {
    const double* W = nullptr;
    int32_t P = 0;
    int32_t F = 0;
    double K = 0;  // checked to be a whole number in range
    const double* quaternions = nullptr;
    // The caller's size of quaternions, checked to be 4 x F. An empty array
    // (rows or columns 0) is none given, as nullptr; an array of more than
    // two dimensions is passed as rows -1. Columns -1: F, for a caller that
    // has matched the size itself.
    int32_t quaternionRows = 4;
    int32_t quaternionColumns = -1;
};

// What an observer sees after every iteration, in W's units and the model's
// frame (the object frame is chosen once, at the end). The arrays are the
// core's own and valid only during the call.
struct IterationState {
    int32_t iteration;  // counted from 1 along each path (all modes at once, then one at a time)
    int32_t modes;
    double rms;
    const double* shapes;       // 3 x P x F
    const double* quaternions;  // 4 x F
};

// The host's side: text to print and a per-iteration call. Either may be
// null. iteration returns false when the host wants the call to stop (an
// error of its own is pending); reconstruct() then returns
// ReconstructionStatus::interrupted.
struct ReconstructionObserver {
    void* context = nullptr;
    void (*print)(void* context, const char* text) = nullptr;
    bool (*iteration)(void* context, const IterationState& state) = nullptr;
    // Whether iteration reads the state's shapes: when false they are not
    // formed for it (3 P F (K + 1) operations a step) and state.shapes is null.
    bool shapes = true;
};

struct ReconstructionTiming {
    double start = 0, posterior = 0, basis = 0, rotations = 0, total = 0;  // seconds
};

struct ReconstructionWarning {
    std::string identifier;  // e.g. "reconstructShape:weakMotion"
    std::string message;
};

// Everything in W's units. Matrices are column-major as the toolbox returns
// them, except history and stages: one row after another (6 values a row).
// shapes and quaternions are in the chosen object frame; basis and
// coefficients in the model's: shape f is frameRotations(:, :, f) times the
// basis combined with frame f's coefficients.
struct ReconstructionResult {
    std::vector<double> shapes;          // 3 x P x F
    std::vector<double> quaternions;     // 4 x F
    std::vector<double> translations;    // 2 x F
    std::vector<double> basis;           // 3 x P x (K + 1)
    std::vector<double> coefficients;    // K x F
    std::vector<double> frameRotations;  // 3 x 3 x F, the identity for the model's frame
    // The steady camera's turn per frame, a rotation vector in the shapes'
    // frame (radians); NaN where no steady path is used (the other frames,
    // rigid shapes, cameras that move unsteadily).
    double cameraTurn[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::quiet_NaN()};
    std::vector<double> history;       // iterations x [rms, noise std, distance, a, modes, seconds]
    std::vector<double> stages;        // stages x [modes, rms, noise std, a, iterations, converged]
    double noiseVariance = 0;
    // The noise's standard deviation per coordinate in W's units, read
    // from the part of the fit's residual that is white in time
    // (whiteResidualShare times the square root of noiseVariance): what
    // noiseVariance holds besides is deformation the modes leave
    // unexplained.
    double whiteNoiseStd = 0;
    double temporalCoefficient = 0;
    // log p(W | the fit): the log density of W's observed entries, in W's
    // units, with the mode coefficients integrated out under the fit's prior.
    double logLikelihood = 0;
    // The quasi-Newton stages' likelihood evaluations (0 for the alternating
    // solver), and the last stage's final gradient in the metric of the
    // fit's curvature, sqrt(g' C^-1 g) (NaN for the alternating solver):
    // g' C^-1 g / 2 is the log-likelihood that a Newton step would still
    // gain, in nats, whatever W's units.
    int32_t evaluations = 0;
    double gradientSize = std::numeric_limits<double>::quiet_NaN();
    double startCost = 0;  // NaN for a rigid or given start
    double depthDetermination = 0;
    double depthExcess = 0;
    // How well the tracks fix the depth: its standard deviation relative to
    // itself along the direction the cameras see least, from the
    // log-likelihood's drop when that depth is doubled or halved and the
    // cameras fitted again (Inf when neither costs anything).
    double depthStd = 0;
    // Each point's standard deviation in 3-D from the tracks' noise, in the
    // shapes' frame and W's units (3 x P x F): the posterior's (the
    // coefficients' posterior, the basis's curvature, the likelihood's slow
    // directions and the depth's profile together), scaled by
    // whiteNoiseStd over the square root of noiseVariance (Inf along a
    // depth the tracks leave free).
    std::vector<double> shapeStd;
    // Its summary: the RMS of shapeStd over the RMS of the shapes (each
    // frame's centred on its points).
    double relativeShapeStd = 0;
    // How well each frame's depth is determined (F): the RMS over its
    // points of their standard deviation along its camera's viewing
    // direction, over the RMS of its shape per coordinate.
    std::vector<double> frameDepthStd;
    int32_t iterations = 0;
    int32_t missing = 0;
    bool converged = false;
    std::string start;  // "nonrigid", "rigid", "given" or "leading"
    std::string path;   // "coarseToFine", "direct", "depthPrior", "leading" or "cameraPrior"
    ReconstructionTiming timing;
    std::vector<ReconstructionWarning> warnings;  // in the order to raise them
};

enum class ReconstructionStatus { ok, failed, outOfMemory, interrupted };

// A refused input: identifier "reconstructShape:<kind>" and its message.
struct ReconstructionError {
    std::string identifier;
    std::string message;
};

// Checks the input (sizes, K, observations, degenerate tracks, quaternions)
// and reconstructs. ok: result filled. failed: error filled, result not.
// outOfMemory: working memory could not be had.
ReconstructionStatus reconstruct(const ReconstructionInput& input, const ReconstructionOptions& options,
                                 const ReconstructionObserver& observer, ReconstructionResult* result,
                                 ReconstructionError* error);
