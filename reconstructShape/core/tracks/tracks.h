// The tracks as the reconstruction takes them in: the checks of every
// input (tracks, observations, options, mode count, starting rotations),
// the working unit and the tracks' spread, the completion of missing
// entries, and the tracks prepared for the fit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstructShape/core/reconstruction.h"

// The tracks' own checks, before anything is computed from them.
// W is 2 x P x F. Refuses Inf anywhere (invalidInput), fewer than 2 frames
// or fewer than 4 points (invalidShape: three points always lie in a plane,
// and no number of orthographic views determines a plane's tilt from three
// of its points), in that order. False with *error filled when refused.
bool checkTracks(const double* W, int32_t P, int32_t F, ReconstructionError* error);

// Whether every frame and every point is seen often enough to be placed.
// observed is the P x F mask (1 = seen). A frame with fewer than 2 observed
// points, then a point observed in fewer than 2 frames, is refused
// (underdetermined), naming the first such (1-based) and how many there are.
// False with *error filled when refused.
bool checkObservations(const uint8_t* observed, int32_t P, int32_t F, ReconstructionError* error);

// The options' values, checked where a front end has not already done so.
// maxIterations >= 0, tolerance finite and >= 0, starts >= 1, seed a finite
// whole number >= 0, display, start and objectFrame among their values (invalidInput,
// naming the option as the toolbox spells it). False with *error filled
// when refused.
bool checkOptions(const ReconstructionOptions& options, ReconstructionError* error);

// The number of deformation modes, checked against what the tracks can
// determine.
// K must be a finite, non-negative whole number (invalidInput) with 3K at
// most min(2F, P - 1) (tooManyModes). P >= 4 and F >= 2. *modes <- K. False
// with *error filled when refused.
bool checkModeCount(double K, int32_t P, int32_t F, int32_t* modes, ReconstructionError* error);

// The given starting rotations, checked.
// Q is the caller's rows x columns array (columns -1: F, the size already
// matched). It must be 4 x F, finite, with no all-zero column
// (invalidInput). False with *error filled when refused.
bool checkQuaternions(const double* Q, int32_t rows, int32_t columns, int32_t F, ReconstructionError* error);

// The power of two in which the core works, whatever W's units.
// The power of two nearest (in log2, halves away from zero) the largest
// magnitude of the count values of W that are not NaN; 1 when that is 0 or
// there are none. Dividing by it is exact, so results scale back exactly,
// and no square below over- or underflows.
double workingUnit(const double* W, size_t count);

// The size of the centred tracks, the core's unit of length.
// centred is 2 x P x F, observed its P x F mask. The root of the sum of
// squares of the observed centred coordinates per observed point, times P:
// about the size of one frame's point set. Computed as magnitude * sqrt(sum
// of (x / magnitude)^2 / observed count * P), magnitude the largest observed
// |x|, so that no square overflows or underflows; 0 when every observed
// coordinate is 0. The sum runs in storage order.
double trackSpread(const double* centred, const uint8_t* observed, int32_t P, int32_t F);

// Missing entries of the tracks filled by a low-rank completion.
// W is 2 x P x F with NaN where a point is missing, observed its P x F mask
// (1 = seen). The tracks, stacked 2F x P and centred per frame, are modelled
// as a matrix of the given rank plus one translation per frame: missing
// entries start at their frame's observed mean and are replaced, in turn, by
// the rank-r approximation of the completed tracks plus the translation, for
// at most `iterations` rounds or until the fill no longer moves.
// filled (2 x P x F) <- the completed, uncentred tracks; translations
// (2 x F) <- the per-frame means of the completed tracks. False when the
// working memory cannot be had.
bool completeTracks(const double* W, const uint8_t* observed, int32_t P, int32_t F, int32_t rank,
                    int32_t iterations, double* filled, double* translations);

// Whether any frame's points determine a camera rotation.
// tracks is 2F x P (frame f in rows 2f and 2f + 1), centred per frame.
// *spans <- true when the points of at least one frame span a plane in the
// image beyond rounding: its second singular value above 1e-10 times the
// largest first singular value of all frames. Rounding is the tracks' own,
// not the frame's: a frame whose spread is far below the others' is a point
// to the factorization, which works on all frames at once. False when the
// working memory cannot be had.
bool anyFrameSpansPlane(const double* tracks, int32_t P, int32_t F, bool* spans);

// The checked tracks in the core's working units (see reconstruct()).
// tracks and centred are read by startPath() alone: a path that is given
// its start does without them.
// The tracks' in-image variance per coordinate: the mean square of the
// seen coordinates about their frame's mean (of its seen points).
double inImageVariance(const double* W, const uint8_t* observed, int32_t P, int32_t F);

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
    double depthPrecision = 0;  // the depth prior's 1 / tau^2, working units (0: none)
    double cameraPrecision = 0;  // the camera-motion prior's 1 / s^2, s in radians (0: none)
};
