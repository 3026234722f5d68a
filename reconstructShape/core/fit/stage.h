// One stage of the fit: the alternating iteration at one mode count,
// plain or extrapolated, reported step by step, and its stop rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reconstructShape/core/fit/fitState.h"
#include "reconstructShape/core/reconstruction.h"

// One stage of the path: the alternating iteration at one mode count, run
// to its fixed point.
// Alternating steps at state->modes modes (accelerated with
// options.acceleration, see acceleratedStage below) until the stop rule
// run->rule's estimated relative distance to their fixed point
// (stopEstimate) is below options.tolerance at three checks in a row, or
// options.maxIterations steps. Without acceleration the fit rule reads
// windows of 10 steps and checks after every step, the shapes rule checks
// every 50 steps. Every step is reported (report.history grows by a row;
// its display number is run->done + the stage's count). run->iterations
// <- the stage's steps, run->converged <- whether it stopped at its fixed
// point. ok, outOfMemory or interrupted.
ReconstructionStatus iterateStage(const FitProblem& problem, PathState* state, FitWork* work, StageRun* run);

// One stage's iteration, extrapolated by squared iterative acceleration.
// A cycle starts at theta0; stride = 8 plain steps give theta1 and 8 more
// theta2 (both with quaternion signs matched to theta1's state). With
// r = theta1 - theta0 and v = theta2 - theta1 - r, and alpha = -|r| / |v|
// (norms over the basis, quaternions and translations) clamped to
// [-stepLimit, -1] (-1 when |v| = 0 or the ratio is not finite), the state
// at theta0 - 2 alpha r + alpha^2 v takes one stabilising step (counted and
// reported like any), kept when its RMS is finite and no worse than
// theta2's, the step limit then growing fourfold if alpha was at the limit;
// rejected, the cycle ends at theta2 and the limit shrinks fourfold (at
// least 1). With alpha = -1 at the limit the limit grows too. The limit
// starts at 1. The stop rule counts cycles: the fit rule reads windows of
// one cycle and checks after each, the shapes rule checks every 3 cycles
// (about 50 steps: over fewer, an accepted extrapolation's jump hides the
// contraction it reads); each estimate is written into the last history
// row. Arguments and results as iterateStage's.
ReconstructionStatus acceleratedStage(const FitProblem& problem, PathState* state, FitWork* work, StageRun* run);

// history <- one more row [rms, noise std, distance, a, modes, seconds]
// (rms and noise std in W's units); with showIterations the line
// "  modes  iteration  RMS  noise std  a  distance  seconds" is printed
// (iteration numbered within the path, Inf and NaN written as Inf, -Inf and
// NaN in their field's width); the observer's iteration call gets the
// shapes and rms in W's units, the iteration counted over the whole call.
// frameShapes (3 x P x F, the step's shapes, which no later step reads, or
// null when they were not formed) is scaled to W's units in place when
// there is an iteration call that reads the shapes.
// ok, outOfMemory (the history could not grow) or interrupted (the observer
// asked to stop).
ReconstructionStatus reportIteration(const IterationReport& report, const PathState& state, const StepRecord& step,
                                     double* frameShapes);

// Prints through the observer (when it prints): text as given.
void printText(const ReconstructionObserver& observer, const char* text);

// The stop rule's estimate of how far a stage still is from its fixed point.
// Called after the stage's count-th step (plain) or cycle (accelerated),
// count from 1, with state and rms where it then is; stage->stop holds the
// rule and its windows. fit: every count, the estimated distance of the RMS
// values (stage->values, rms appended) to their limit over windows of
// fitWindow counts (distanceToFixedPoint), relative to the RMS (at least
// 1e-8). shapes: every shapeWindow counts, checkShapes, of the shapes as
// they will be returned: without their depth along the viewing directions
// when the cameras do not determine it (modeDepthDetermination below
// weakMotionLimit, from the step's coeffMoments) and the options drop
// depth then. stage->stop.checked <- whether an estimate was made now,
// stage->stop.distance <- it (left alone otherwise). false when the memory
// runs out.
bool stopEstimate(const FitProblem& problem, const PathState& state, const double* coeffMoments, double rms,
                  int32_t count, StageWork* stage);

// The most values (doubles) a checkpoint spends on keeping its state's
// shapes in camera coordinates (3PF of them, 1.5 times the tracks): 8 MB.
// Beyond it (dense tracks, whose peak memory is several times their size
// already) every check forms them again.
const size_t shapeKeepBudget = size_t(1) << 20;

// Sizes the checkpoint for K modes, with its kept shapes when they fit
// shapeKeepBudget; false when the memory cannot be had.
bool allocateShapeCheckpoint(int32_t P, int32_t F, int32_t K, ShapeCheckpoint* checkpoint);

// Forgets what the checkpoint saw (a new stage starts).
void clearShapeCheckpoint(ShapeCheckpoint* checkpoint);

// Where the checkpoint keeps no shapes of its own (beyond the budget), it
// keeps them in `idle` (3PF values that nothing else touches meanwhile)
// until returnCameraShapes, which forgets them.
void lendCameraShapes(ShapeCheckpoint* checkpoint, double* idle);
void returnCameraShapes(ShapeCheckpoint* checkpoint);

// One check, made every window of equally many iterations: D2, the change of
// the shapes in camera coordinates since the last check relative to their
// size now, and D1, the same one check earlier, give the estimated relative
// distance to the fixed point, remainingChange(D1, D2) (Inf until two
// changes are known). The state then becomes the checkpoint's. Whole-solution
// turns and mixes of the modes, which change no projection and no error
// measure, do not count as change. rows: 3, or 2 to count only what the
// cameras see (when depth along their viewing directions is to be dropped);
// a change of rows starts the estimate afresh.
double checkShapes(const PathState& state, int32_t P, int32_t F, int32_t rows, ShapeCheckpoint* checkpoint);

// How far a linearly converging sequence still is from its limit.
// values[0..n-1] the sequence so far. With D1 and D2 the net changes over
// the last two windows of `window` steps (|v[n-1-w] - v[n-1-2w]| and
// |v[n-1] - v[n-1-w]|), the contraction per window is r = D2 / D1 and the
// remaining change D2 r / (1 - r). Inf while n <= 2 window or the changes
// do not shrink (r not below 1, NaN included); 0 when D2 = 0 or when both
// D1 and D2 are at most roundingLevel (the values' own rounding: the limit
// is reached as closely as the values are computed). Net changes over a
// window are robust to iterations that zig-zag.
double distanceToFixedPoint(const double* values, size_t n, size_t window, double roundingLevel);

// What remains of a linearly converging sequence's change.
// D1 and D2 the sizes of the sequence's net changes over its last two
// windows of equally many steps, oldest first: the contraction per window is
// r = D2 / D1 and the remaining change D2 r / (1 - r). Inf while the changes
// do not shrink (r not below 1, NaN included); 0 when D2 = 0 or when both D1
// and D2 are at most roundingLevel (the values' own rounding: the limit is
// reached as closely as the values are computed).
double remainingChange(double D1, double D2, double roundingLevel);

// The iteration's state as one parameter vector, for the extrapolation.
// Length of the basis, quaternion and translation part of the vector:
// 3P(modes + 1) + 4F + 2F.
inline size_t geometryCount(const PathState& state, int32_t P, int32_t F)
{
    return 3 * static_cast<size_t>(P) * (static_cast<size_t>(state.modes) + 1) + 6 * static_cast<size_t>(F);
}

// theta (geometryCount + 2 values) <- the basis, the quaternions with each
// sign matched to reference's (q and -q are the same rotation: a column
// whose dot product with reference's is negative is negated), the
// translations, log(noiseVariance) and atanh(a).
void stageParameters(const PathState& state, const double* reference, int32_t P, int32_t F, double* theta);

// The iteration's state at given parameters.
// state (its modes, its coefficient means and its sweep flag kept) <- the
// state at theta (stageParameters' layout): the basis centred over the
// points, the quaternions made unit (each first divided by its largest
// magnitude, so that no square overflows or underflows) with their camera
// rows, the translations, the noise variance exp(.) at least 1e-14 and,
// with the temporal prior and at least one mode, a = tanh(.) within
// [0, 0.9999] (else a is kept).
void stateFromParameters(const double* theta, int32_t P, int32_t F, bool temporalPrior, PathState* state);
