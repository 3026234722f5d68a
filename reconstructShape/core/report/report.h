// The text a user sees: numbers written as Octave writes them, the final
// display line, and the warnings a reconstruction raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reconstructShape/core/reconstruction.h"

// Numbers in messages as the toolbox's Octave/MATLAB code prints them, so
// that the core's messages match the .m front end's text for text.
// printf into a string.
std::string messageText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A double through "%d" as Octave prints it: a whole number in the 64-bit
// range as that integer (saturated at its ends), anything else as "%g"
// would, NaN and Inf as "NaN" and "Inf".
std::string octaveInteger(double value);

// A double through a floating conversion such as "%.3g" or "%.1f": the C
// text for finite values, "NaN", "Inf" and "-Inf" otherwise.
std::string octaveNumber(double value, const char* format);

// The one line a reconstruction prints at its end.
// "reconstructShape: converged after 12 iterations (0.3 s), rigid start,
// direct path; reprojection RMS 0.0101, noise std 0.0102 (W units)" and a
// newline; "not converged" when it did not; NaN printed as Octave does.
std::string finalDisplayLine(bool converged, int32_t iterations, double seconds, const std::string& start,
                             const std::string& path, double rms, double noiseStd);

// What the caller is warned of about a finished reconstruction.
// Below this depth determination (modeDepthDetermination) the cameras'
// spread is taken as too small to show depth, until the likelihood's
// profile says otherwise: about a +-10 degree sweep of the viewing
// direction.
constexpr double weakMotionLimit = 0.01;

// Above this relative standard deviation of the depth (depthStd) the
// tracks are taken not to determine depth. Chosen on synthetic bodies
// (bench/syntheticTracks.m: rigid and deforming, noise 1e-4 to 1e-2, the
// camera turning pi/8, pi/32 or not at all): every fit whose estimated
// depth beat flattening had depthStd at most 0.021, every fixed camera
// whose depth settled at least 0.071 (its per-frame turns fit the noise
// and leave a flat, wrong depth that the likelihood prefers); 0.04 is
// their geometric mean. Depth that runs off instead fails the depth check.
constexpr double depthStdLevel = 0.04;

// When doubling or halving the depth gains more than this (nats), the fit's
// depth is no maximum: the fit has not converged.
constexpr double depthGainLimit = 1.0;

// Above this depthExcess (the shapes' RMS depth along the viewing
// directions over their RMS in-image coordinate) a reconstruction is not
// trusted. A camera that turns shows a body's depth in the images of some
// frames, so an RMS over all frames stays near 1 for any body it sees from
// several sides; only depth that no view shows, or that ran off, reaches
// far beyond. Chosen on the synthetic bodies (bench/syntheticTracks.m):
// their true shapes seen by their true cameras reach at most 1.27 (100
// seeds of 40 and of 100 points, the camera turning from half a turn to
// not at all; the median is 1.0 under a turning camera), every right fit
// (K = 3 and 5, e3D at most 0.015) reached at most 1.07, and every fit
// above 1.5 was wrong (rigid fits of deforming bodies, 1.54 to 2.51, at
// e3D 0.42 to 1.17, and 0.42 to 0.58 with their depth returned flat).
constexpr double implausibleDepthLevel = 1.5;

// Appends, in this order: weakMotion when depthStd is above depthStdLevel
// (saying whether the depth was returned as 0);
// implausibleDepth when depthExcess is above implausibleDepthLevel (saying
// whether the depth was returned as 0), or else notConverged when
// the fit did not converge and options.maxIterations > 0 (with no
// iterations allowed, not converging is what was asked for).
void reconstructionWarnings(double depthStd, double depthExcess, bool converged, int32_t iterations,
                            const ReconstructionOptions& options, std::vector<ReconstructionWarning>* warnings);

// The flags on tracks too few or too damaged for the model: what the counts
// of views, points and observations cannot determine, and a gross outlier
// in the fit's residuals. Each flag is a warning raised after the fit, and
// the result is then not converged.
//
// Counting: a rigid shape needs 3 orthographic views and 4 points (with
// fewer, its depth or its tilt is free), and each of the K modes adds a
// basis shape of 3 rows to the rank of the tracks, which is at most 2F
// (rows) and P - 1 (the centred points' columns). So the model is flagged
// with fewViews when 2F < 3(K + 2) and with fewPoints when P - 1 < 3(K + 1).
// With entries missing, each frame must still fix its own camera (3
// rotation angles, 2 translations) and K coefficients from the points seen
// in it: sparseTracks when the frames' observed values (2 per observed
// entry) average fewer than sparseValuesPerParameter per such parameter.
// Complete tracks are held to the rank rules alone (they determine the model
// with far fewer values, e.g. 3 views of 12 points).
constexpr double sparseValuesPerParameter = 3;

// A gross outlier: the observed entry whose residual (the distance between
// its point and the fit's projection) is largest against the noise level of
// the entries around it. The scale of an entry is the largest of three
// robust scales (1.4826 times the median absolute residual coordinate): of
// all observed entries, of its point's and of its frame's; a model that
// misfits one point or one frame throughout raises that point's or frame's
// scale with it, while a single wrong entry stands out of all three. The
// scale is at least outlierScaleFloor times the tracks' spread, so that
// residuals at rounding level are never outliers.
struct OutlierScore {
    double score = 0;  // the largest residual over its scale; 0 when none is observed
    int32_t point = -1, frame = -1;  // 0-based, -1 when none
    double residual = 0;             // that entry's residual in working units
};
constexpr double outlierLevel = 10;
constexpr double outlierScaleFloor = 1e-6;

// residual (2 x P x F) is the fit's (fitResidual), observed its P x F mask.
OutlierScore outlierScore(const double* residual, const uint8_t* observed, int32_t P, int32_t F);

// The fit's residual, 2 x P x F in working units (where the tracks' spread
// is 1): W (2 x P x F, NaN where missing, in any units) times factor, the
// working units per W unit, less R_f S_fp + t_f; 0 where missing. observed
// is W's P x F mask; cameraRows (2F x 3, frame f's rows at f and F + f),
// shapes (3 x P x F) and translations (2 x F) are the fit's.
void fitResidual(const double* W, double factor, const uint8_t* observed, const double* cameraRows,
                 const double* shapes, const double* translations, int32_t P, int32_t F, double* residual);

// The share of the fit's residual (fitResidual) that is white in time, in
// [0, 1]: the RMS of the residual's normalised second differences over
// consecutive frames, (r_{f-1} - 2 r_f + r_{f+1}) / sqrt(6) (Gasser, Sroka
// and Jennen-Steinmetz's pseudo-residuals: white noise keeps its variance
// there, while deformation the modes leave unexplained, smooth in time,
// nearly cancels), over the RMS of the residual itself; at most 1. Over the
// entries observed in all three frames (the RMS over every observed entry);
// 1 when fewer than 3 frames or no such entry, or a residual of 0.
double whiteResidualShare(const double* residual, const uint8_t* observed, int32_t P, int32_t F);

// Appends, in this order: fewViews, fewPoints (the counting above),
// sparseTracks (missing entries > 0 and too few observed per frame) and outlier (outlier.score above outlierLevel; scale is W's
// units per working unit, for the message). True when any was appended.
bool trackWarnings(int32_t P, int32_t F, int32_t K, int32_t missing, const OutlierScore& outlier, double scale,
                   std::vector<ReconstructionWarning>* warnings);
