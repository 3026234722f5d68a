// One alternating step and its parts: the coefficients' posterior, the
// temporal coefficient, the rotation step (the sweep, each frame's own
// descent, the sweep's frame order), and the addition of a mode.
#pragma once

#include <cstdint>

#include "reconstructShape/core/fit/fitState.h"

// One iteration of the alternating fit.
// Each part given the others, at state->modes modes: the coefficients'
// posterior, the noise variance (the mean expected squared residual per
// observed coordinate, at least 1e-14), a (with the temporal prior and at
// least one mode), the basis (the exact solve, centred over the points),
// the rotations (refineRotations with the filled points completed by the
// prediction, the sweep kept while fewer than half the frames need their
// own descent) and the translations (the observed points' mean offset).
// *rms <- the RMS over the observed coordinates of what is left;
// work->frameShapes <- the shapes the step fitted (3 x P x F). The time of
// the posterior, basis and rotation parts is added into *timing. False
// when working memory cannot be had.
bool alternatingStep(const FitProblem& problem, PathState* state, StepWork* work, ReconstructionTiming* timing,
                     double* rms);

// The mode coefficients' posterior given the rest of the iteration's state.
// Where the posterior goes, as modePosteriorAll and modeSmootherAll write
// it; any may be nullptr.
struct PosteriorOutputs {
    double* coeffMeans = nullptr;    // modes x F
    double* coeffMoments = nullptr;  // F*modes x modes
    double* residuals = nullptr;     // F
    double* filled = nullptr;        // 2 x P x F, the centred points completed
    double* lagMoments = nullptr;    // modes x modes, only with the temporal prior
    double* logLikelihood = nullptr; // log p(W | the state), the coefficients integrated out
};

// With the temporal prior, the joint posterior over the frames under the
// chain prior of coefficient state.a (modeSmootherAll), else frame by frame
// under N(0, I) (modePosteriorAll), at state.modes modes, into out. With
// depthPrecision > 0, given the depth prior's zero depths too (the smoother
// at a = 0 without the temporal prior), out.logLikelihood then
// log p(W, zeros | the state). False when their working memory cannot be
// had.
bool posteriorStep(const PathState& state, const PathData& data, bool temporalPrior, const PosteriorOutputs& out,
                   double depthPrecision = 0);

// The EM update of the chain prior's coefficient a.
// The a in [0, 0.9999] that maximises the expected log prior of the
// smoothed coefficients,
//   -(n/2) log(1 - a^2) - (S11 - 2 a S10 + a^2 S00) / (2 (1 - a^2)),
// n = (F - 1) K, S11 and S00 the summed traces of E[z z'] without the first
// and without the last frame, S10 the trace of lagMoments (the summed
// lag-one moments, K x K). The objective's stationary points are the real
// roots of n a^3 - S10 a^2 - (n - S00 - S11) a - S10; the candidates are
// 0, those roots clamped to [0, 0.9999] (in the order the companion
// matrix's eigenvalues come), and 0.9999; the first with the largest
// objective wins. The bound keeps the innovation variance 1 - a^2 at least
// 2e-4, a correlation time of 10^4 frames: as a nears 1 the chain freezes
// every frame to the first frame's coefficients.
//
// coeffMoments is F*K x K (rows fK..fK+K-1: E[z_f z_f']). K >= 1, F >= 1.
double temporalCoefficient(const double* coeffMoments, const double* lagMoments, int32_t K, int32_t F);

// Every frame's rotation refined for its shape, never fitting worse.
// task's W and shapes, and cameras' Q with its camera rows and the shapes
// seen through them. With task.sweep, the rotation sweep in the given frame
// order gives every frame a candidate; the sweep restarts each frame from
// its neighbour's rotation, so a candidate can fit worse than the frame's
// current rotation, and a frame whose candidate is clearly worse (cost
// above current (1 + 1e-6) + 1e-15) descends again from its own rotation
// alone. Without the sweep, every frame takes only that descent. Each frame
// then keeps whichever of its rotation and its candidate fits it strictly
// better; the cameras' Q, rows and predicted are updated for the frames
// that changed. Returns the number of frames that took their own descent.
int32_t refineRotations(const RotationTask& task, const CameraSet& cameras, RotationWork* work);

// The rotation sweep's candidate rotations, on the core's own memory.
// task's W, shapes and frame order, and Q (4 x F). work's moments and
// slotOf <- every frame's moments in the order's slots; with task.sweep,
// candidates (4 x F, in frame order) <- the rotation sweep (first descents,
// then five forward and backward sweeps) run over the frames in the given
// order from Q: the same bits as rotationSweep(W(:, :, order), shapes(:, :, order),
// Q(:, order)). Without it, candidates <- Q.
void sweepCandidates(const RotationTask& task, const double* Q, RotationWork* work);

// One frame's descent from its own rotation, on moments already computed.
// quat (4 values) <- the descent of frame f from start (4 values) on the
// moments work holds for it (see sweepCandidates above): the same bits as a
// one-frame rotationSweep call on that frame, which is that single descent.
void descendOwnFrame(const RotationWork& work, int32_t f, const double* start, double* quat);

// An order of the frames in which neighbours have similar rotations.
// Q is 4 x F (any non-zero length). order (F entries, 0-based) <- the
// greedy chain from frame 0 that always steps to the most similar remaining
// rotation (largest |q_i' q_j|), or 0, 1, ..., F - 1 when that is at least
// as smooth as the chain. False when the working memory cannot be had.
bool sweepOrder(const double* Q, int32_t F, int32_t* order);

// One more mode for the next stage.
// The leading right singular vector of the back-projection (F x 3P: row f
// holds R_f' applied to frame f's residual, point p's three values at
// 3p..3p+2) of what the current shapes (the basis under state->coeffMeans)
// leave unexplained of the points completed by the frame-by-frame
// posterior, times its singular value over sqrt(F), centred over the
// points, becomes mode modes + 1; its coefficient means start at 0. The
// singular vector's sign is fixed so that its largest-magnitude entry (the
// first of equal ones) is positive. Needs room for one more mode in state;
// work->frameShapes holds the back-projection. False when working memory
// cannot be had.
bool addMode(const PathData& data, PathState* state, StepWork* work);
