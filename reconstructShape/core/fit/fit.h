// The fit, as the reconstruction calls it: one path from its start through
// the stages firstModes, ..., K, each run to its fixed point, and the
// choice between two paths' results. Its records are in fitState.h, its
// stages in stage.h and its steps in step.h.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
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
    // With the depth prior, log p(zeros | W, the fit): what its zero depths
    // add to logLikelihood in what the fit maximises; 0 without it.
    double logPrior = 0;
    int32_t evaluations = 0;   // the quasi-Newton stages' likelihood evaluations
    double gradientSize = std::numeric_limits<double>::quiet_NaN();  // the last stage's final gradient in the curvature's metric
    bool converged = false;
    StartKind start = StartKind::rigid;
    double startCost = 0;
    double depthDetermination = 0;
    double depthExcess = 0;
    double depthStd = 0;   // depthProfile's relative standard deviation of the depth (pathUncertainty)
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
    // With the quasi-Newton solver and the prepared tracks' depth prior:
    // its fit is only a start, from which one more stage at K fits the
    // tracks alone (and the path's result is theirs, without the prior).
    bool releasePrior = false;
    // The same for the prepared tracks' camera-motion prior.
    bool releaseCameraPrior = false;
};

// The start of the task's path, from the prepared tracks and centred. ok or
// outOfMemory.
ReconstructionStatus startPath(const PathTask& task, ReconstructionTiming* timing, PathStart* start);

// How far apart two sets of cameras are: the median over the F frames of
// ||A_f G - B_f|| (Frobenius), A_f and B_f the frames' two rows (2F x 3,
// frame f's rows in rows f and F + f, as PathState holds them) and G the
// one orthogonal matrix (a mirror allowed) that best turns all of A's rows
// onto B's: the factorizations fix the cameras only up to it. 0 for the
// same cameras; about 0.1 per 4 degrees of turn. False when the working
// memory cannot be had.
bool cameraRowDistance(const double* rowsA, const double* rowsB, int32_t F, double* distance);

// The leading path runs only where its start's cameras lie further than
// this (cameraRowDistance) from the call's own start: on the synthetic
// bodies of bench/syntheticTracks.m (24 at K = 3: deformation 0.3, 1 and 2,
// turns pi/2, pi/8, pi/32 and 0, two seeds) it changed e3D only where
// the two starts differed by 0.33 or more (about 13 degrees), and starts
// closer than that ended at the same e3D. 0.2 keeps a margin below it.
constexpr double leadingStartSeparation = 0.2;

// The path from a start made by startPath() for the same K and firstModes
// (its state is moved from); the prepared tracks and centred are not read.
ReconstructionStatus reconstructPath(const PathTask& task, PathStart* start, ReconstructionTiming* timing,
                                     PathResult* path);

// How sure a fit is of its shapes, in working units: what shapeStd reads.
struct ShapeUncertainty {
    int32_t modes = 0;
    std::vector<double> coeffCovariances;  // K x K x F: each frame's Cov(z_f) under the posterior
    // The basis's covariance at each point, n x n with n = 3(K + 1) (the
    // basis's entries of the point, slice by slice): block 0 for every point
    // seen in all frames, block p + 1 for point p when it is missing from
    // some (missingPoints[p] > 0).
    std::vector<double> basisCovariances;
    std::vector<int32_t> missingPoints;  // P: the frames that miss each point
    double depthDirection[3] = {0, 0, 1};  // the direction the cameras see least
    double depthStd = 0;  // the relative standard deviation of the depth along it
    // The likelihood's slow directions beyond the curvature's blocks
    // (slowDirections): each one's basis part (3P(K + 1)), the change of
    // the coefficients' means along it (K F), and its variance's gain.
    int32_t slowCount = 0;
    std::vector<double> slowBasis, slowCoefficients, slowWeights;
    std::vector<double> slowTurns;  // 3 per direction: the turn of all shapes it holds (removeSlowTurns)

    void swap(ShapeUncertainty& other)
    {
        std::swap(modes, other.modes);
        coeffCovariances.swap(other.coeffCovariances);
        basisCovariances.swap(other.basisCovariances);
        missingPoints.swap(other.missingPoints);
        std::swap(depthDirection, other.depthDirection);
        std::swap(depthStd, other.depthStd);
        std::swap(slowCount, other.slowCount);
        slowBasis.swap(other.slowBasis);
        slowCoefficients.swap(other.slowCoefficients);
        slowWeights.swap(other.slowWeights);
        slowTurns.swap(other.slowTurns);
    }
};

// How well the tracks fix the kept path's fit (run on that path only,
// after the paths are done with their memory): path->depthStd and
// path->depthGain from depthProfile, and *uncertainty (when not null) from
// the posterior and the complete-data curvature at the fit. ok or
// outOfMemory.
ReconstructionStatus pathUncertainty(const PathTask& task, PathResult* path, ShapeUncertainty* uncertainty);

// Each point's posterior standard deviation in 3-D, 3 x P x F, in the
// frame the shapes are returned in (rotations, 3 x 3 x F column-major, turn
// the model's shapes into it): the square roots of the diagonal of
// G_f C G_f' with C the sum of four parts, each from the fit as it
// stands: the coefficients' posterior, V_p Cov(z_f) V_p' (V_p the point's
// modes); the basis's, Z' Cov(H_p) Z with Z = [1; E z_f] (x) I3; the slow
// directions' (slowDirections), sum_i w_i d_i d_i' with d_i the point's
// mean shape's change along direction i; and the depth's along v,
// (depthStd v's)^2 v v' with s the point's mean shape. Inf along a depth
// the tracks leave free.
// change (3 values) <- the change of point p's mean shape in frame f along
// slow direction i, unit length along it.
void slowShapeChange(const ShapeUncertainty& uncertainty, const double* basis, const double* coeffMeans, int32_t P,
                     int32_t F, int32_t i, size_t p, size_t f, double* change);

// uncertainty->slowTurns <- for each slow direction, the turn of every
// shape that best explains its change of the shapes (least squares over
// every point and frame): a turn of all shapes at once is no error of
// theirs (the tracks fix the shapes only up to it), so it is taken out.
void removeSlowTurns(const double* basis, const double* coeffMeans, int32_t P, int32_t F,
                     ShapeUncertainty* uncertainty);

// std (3 x P x F) <- each point's posterior standard deviation in 3-D, in
// the frame that rotations (3 x 3 x F) turn each frame's shape into; and,
// when frameDepthStd is not null, frameDepthStd (F) <- each frame's depth
// deviation: the RMS over its points of the standard deviation along its
// camera's viewing direction (the third row of the rotation that
// cameraRows, 2F x 3, give), over the RMS of the frame's shape per
// coordinate (Inf where the depth's profile is unbounded along it).
void shapeStd(const double* basis, const double* coeffMeans, const ShapeUncertainty& uncertainty,
              const double* rotations, const double* cameraRows, int32_t P, int32_t F, double* std,
              double* frameDepthStd);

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

// The depth prior of the start tried where neither way to K reaches a
// maximum, in units of the tracks' in-image variance per coordinate: a
// body as deep as it is wide. Chosen on synthetic bodies (strongly
// deforming, under turns from a quarter to none), where it led to the good
// basin more often than 4 or 16.
constexpr double searchDepthPrior = 1;

// The steady-camera path: where the kept fit (K > 0, converged) has
// cameras that change their turn from frame to frame by more than this
// (cameraTurnChange, radians RMS), both ways to K run again under the
// camera-motion prior at this scale, each then released to the tracks
// alone, and a released fit is kept when it is likelier outright. A camera
// on a tripod, a rig or a turntable changes its turn far less (the
// motion-capture sequences' fits at K >= 2: at most 0.0073); where the
// modes cannot follow the body's deformation the fit can turn the cameras
// to and fro instead (0.1 on pickup with its deformation doubled), and a
// prior of this scale, a 1.7 degree change per frame, leads it to the
// basin of cameras that turn steadily. A shaking hand-held camera also
// exceeds it (0.04 for a shake of 0.01 rad per axis): there the released
// fits are no likelier and the path costs time only.
constexpr double steadyCameraLevel = 0.03;

// Nor where the fit's cameras change their turn by more than this from
// frame to frame (radians RMS, about 30 degrees): such frames are no
// video's but views taken apart (random cameras give 2 or more), for
// which a steadily turning camera is no model. The converged fits at
// K > 0 of the motion-capture bodies and their amplified copies change
// their turn by at most 0.11.
constexpr double steadyCameraJump = 0.5;

// True when candidate explains the tracks better than incumbent: passing the
// depth check (depthExcess <= implausibleDepthLevel) beats failing it;
// otherwise the higher log-likelihood wins (a finite one over NaN), a tie
// keeping the incumbent.
bool betterFit(const PathResult& candidate, const PathResult& incumbent);

// True when candidate is the better fit and also has the higher value
// (likelihood and prior) outright. A path from another start replaces the
// call's own fit only so: a fit that passes the depth check at a lower
// likelihood than one whose depth runs off is no maximum of the model, only
// a stop on the way to that higher ground.
bool likelierFit(const PathResult& candidate, const PathResult& incumbent);

// Every frame's shape under the coefficients' posterior means.
// basis 3 x P x (K + 1), coeffMeans K x F; shapes (3 x P x F) <- H0 +
// sum_k E[z_fk] Hk for every frame (the modes' sum, in order, then H0).
void expectedShapes(const double* basis, const double* coeffMeans, int32_t P, int32_t F, int32_t K, double* shapes);
