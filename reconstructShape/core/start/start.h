// Where the fit starts: the rotations and mean shape from the rigid or the
// non-rigid factorization of the tracks (startRotations), and the first
// basis under them (initialBasis); then the pieces they are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reconstructShape/core/reconstruction.h"

// The rotations and the mean shape the iteration starts from.

enum class StartKind { nonrigid, rigid, given, leading };

// What the start is made from. tracks is the centred, scaled tracks stacked
// 2F x P (frame f in rows 2f and 2f + 1, column-major), centred the same
// values as 2 x P x F.
struct StartTask {
    const double* tracks = nullptr;
    const double* centred = nullptr;
    const double* givenQ = nullptr;  // 4 x F starting rotations, or nullptr
    int32_t P = 0;
    int32_t F = 0;
    int32_t K = 0;
    int32_t basisShapes = 0;  // of the non-rigid factorization
    StartMode mode = StartMode::automatic;
    int32_t starts = 10;  // random starts of its minimiser
    double seed = 1;      // whole number >= 0
};

// Where the start goes: the caller's arrays, and how it was found.
struct StartResult {
    double* Q = nullptr;           // 4 x F
    double* cameraRows = nullptr;  // 2F x 3
    double* meanShape = nullptr;   // 3 x P
    StartKind kind = StartKind::rigid;
    double cost = 0;
};

// With givenQ (4 x F, any non-zero length) the rotations are those, made
// unit; otherwise the non-rigid factorization at basisShapes basis shapes
// (mode nonrigid, or automatic with K > 0, when basisShapes > 1), falling
// back to the rigid factorization when it fails (non-finite rows or a mean
// corrective cost not below 0.5); the rows are repaired and their signs
// resolved. Q (4 x F) <- unit quaternions, cameraRows (2F x 3, frame f's
// rows in rows f and F + f) <- their camera rows, meanShape (3 x P) <- the
// least-squares mean shape under them, kind and cost (NaN unless the
// non-rigid start was kept) <- what was used. False when the working memory
// cannot be had.
bool startRotations(const StartTask& task, StartResult* start);

// A first shape basis for given camera rows.
// centred is 2 x P x F (centred, complete), cameraRows 2F x 3 (frame f's
// rows in rows f and F + f), meanShape 3 x P. basis (3 x P x (K + 1)) <- the
// mean shape, then the K principal directions of what it leaves unexplained
// in each frame, back-projected by the frame's rows and scaled to the spread
// of their coefficients; noiseVariance <- the mean squared residual of the
// mean shape per image coordinate. False when the working memory cannot be
// had.
bool initialBasis(const double* centred, const double* cameraRows, const double* meanShape, int32_t P,
                  int32_t F, int32_t K, double* basis, double* noiseVariance);

// Camera rows of every frame from the rigid (rank-3) factorization.
// tracks is 2F x P, centred per frame (frame f in rows 2f and 2f + 1). A
// thin SVD gives motion = U_3 D_3^(1/2) (2F x 3, zero columns beyond the
// rank), true up to an invertible G; the metric upgrade takes the symmetric
// L = G G' that makes every frame's two rows orthonormal in the
// least-squares sense (pinv of the linear system in L's six entries), clamps
// L's eigenvalues at 1e-6 of the largest magnitude, and the rows
// motion E diag(sqrt(lambda)) are made exactly orthonormal per frame.
// rows (2F x 3, the same layout) <- those rows. Singular vectors and
// eigenvectors follow fixColumnSigns. False when the working memory cannot
// be had.
bool rigidStart(const double* tracks, int32_t P, int32_t F, double* rows);

// Camera rows of every frame from a factorization into several basis shapes.
// tracks is 2F x P, centred per frame (frame f in rows 2f and 2f + 1). With
// n = 3 shapes, a thin SVD gives motion = U_n D_n^(1/2) (2F x n, scaled to
// unit mean frame norm), true up to an invertible G; one column triple g of
// G makes every frame's motion_f g a scaled pair of orthonormal rows. g is
// found by minimizeBfgs on correctiveCost (at most 400 steps, tolerance
// 1e-9) from `starts` starts drawn by standardNormals(9 shapes starts, seed)
// (start s: values 9 shapes s onwards, n x 3 column-major), the lowest value
// kept (the first of equal ones). rows (2F x 3, the same layout) <- the
// nearest orthonormal pairs to motion g; *value <- the lowest mean cost, in
// [0, 1]. With no start (starts < 1) rows are NaN and *value is Inf. The
// left singular vectors follow fixColumnSigns; n is capped at the number of
// singular values. False when the working memory cannot be had.
bool nonrigidStart(const double* tracks, int32_t P, int32_t F, int32_t shapes, int32_t starts, double seed,
                   double* rows, double* value);

// Camera rows from the same factorization, with the column triple g fitted
// to orthonormal rows of unit length (unitRowsResiduals) instead, from the
// three leading singular directions (g = c [I; 0], c giving the rows unit
// mean squared length) by Levenberg-Marquardt (at most 500 steps). Rows of
// one length in every frame single out the mean shape's triple, which the
// scaled rows of correctiveCost share with every mix of the modes'
// triples: under strong deformation that mix can shrink some frames' rows
// to nothing. Nothing is random. rows (2F x 3) <- the nearest orthonormal
// pairs to motion g; *value <- correctiveCost at g. With fewer than 3
// singular values rows are NaN and *value is Inf. False when the working
// memory cannot be had.
bool leadingStart(const double* tracks, int32_t P, int32_t F, int32_t shapes, double* rows, double* value);

// rows (2F x 3, frame f in rows 2f and 2f + 1) <- the nearest orthonormal
// pairs to the frames' rows of motion g (motion 2F x n, g n x 3).
void tripleRows(const double* motion, int32_t F, int32_t n, const double* g, double* rows);

// The motion factor of the tracks' thin SVD, the factorization starts' first step.
// tracks is 2F x P (frame f in rows 2f and 2f + 1). motion (2F x n,
// column-major, n at most min(2F, P)) <- U_n D_n^(1/2) of the thin SVD
// tracks = U D V', the left singular vectors' signs by fixColumnSigns. The
// SVD is leftSingularVectors': with P >= 2F no copy of the tracks is made.
// False when the working memory cannot be had.
bool trackMotion(const double* tracks, int32_t P, int32_t F, int32_t n, double* motion);

// The factorization starts' motion: *n <- min(3 shapes, 2F, P) and motion
// (2F x n) <- trackMotion's factor at that rank, scaled to unit mean frame
// norm. False when the working memory cannot be had.
bool startMotion(const double* tracks, int32_t P, int32_t F, int32_t shapes, int32_t* n, std::vector<double>* motion);

// How far the frames of motion * g are from scaled pairs of orthonormal rows.
// Values of scratch correctiveCost needs: 12F (A = motion g and its
// derivative, 2F x 3 each).
constexpr size_t correctiveCostScratchValues(int32_t F) { return 12 * size_t(F); }

// motion is 2F x n (frame f in rows 2f and 2f + 1), g is n x 3, both
// column-major. With A_f = motion_f g and [a b; b c] = A_f A_f', a frame's
// term is ((a - c)^2 + 4 b^2) / (a + c)^2 = 1 - 4 (ac - b^2) / (a + c)^2:
// zero exactly when A_f's rows are orthogonal and of equal length, at most
// one otherwise, whatever the frame's scale. Returns the mean term over the
// frames; gradient (n x 3, or nullptr) <- its derivative with respect to g.
double correctiveCost(const double* motion, int32_t F, int32_t n, const double* g, double* gradient,
                      double* scratch);

// How far the frames of motion * g are from pairs of orthonormal rows of
// unit length (layouts as correctiveCost): residuals (3F) <- frame f's
// |a_f|^2 - 1, |b_f|^2 - 1 and a_f . b_f in places 3f, 3f + 1, 3f + 2, with
// a_f and b_f the rows of motion_f g; jacobian (3F x 3n, column-major, or
// nullptr) <- their derivatives with respect to g(:). Returns the sum of
// the residuals' squares.
double unitRowsResiduals(const double* motion, int32_t F, int32_t n, const double* g, double* residuals,
                         double* jacobian);

// A local minimum of a smooth function by the BFGS quasi-Newton method.
// The function minimised: returns its value at x (n values) and writes its
// gradient (n values).
using BfgsObjective = double (*)(void* context, const double* x, double* gradient);

// Values of scratch minimizeBfgs needs: n^2 + 7n. False when that does not
// fit in a size_t.
bool bfgsScratchValues(int32_t n, size_t* values);

// x (n values) <- a local minimum reached from x by BFGS with an
// inverse-Hessian estimate H (the identity at first, rescaled by y's/y'y
// after the first accepted step) and a backtracking line search (step 1,
// halved while the value exceeds value + 1e-4 step slope, down to 1e-12).
// A direction that does not descend restarts H at the identity. The
// iteration stops after maxIterations steps, when no step is accepted, when
// the gradient is zero or not finite, or when a step lowers the value by at
// most tolerance |value| (or the value reaches 0). H is updated only when
// y's > 1e-12 |y| |s|, by H <- V H V' + rho s s' (V = I - rho s y',
// rho = 1 / y's), formed as the equal rank-two update of the symmetric H.
// *value <- the value at x; *iterations <- the steps taken.
void minimizeBfgs(BfgsObjective objective, void* context, int32_t n, int32_t maxIterations, double tolerance,
                  double* x, double* value, int32_t* iterations, double* scratch);

// One sign per frame for camera rows known only up to sign.
// rows is 2F x 3 (frame f in rows 2f and 2f + 1, column-major), centred the
// centred tracks, 2 x P x F. Flipping a frame's rows flips its
// back-projection R_f' W_f, so the signs that make the back-projections
// agree best are those of the leading right singular vector of their
// 3P x F matrix (fixColumnSigns; a zero entry counts as +). They are then
// refined, at most 20 rounds: each frame takes the sign under which the
// least-squares mean shape explains it better (rigidMeanShape's fit), until
// no sign changes. rows <- the signed rows; meanShape (3 x P) <- the mean
// shape under them. False when the working memory cannot be had.
bool resolveSigns(double* rows, const double* centred, int32_t P, int32_t F, double* meanShape);

// The least-squares mean shape (3 x P) under camera rows whose signs are
// known (rows and centred as resolveSigns): rigidMeanShape on them. False
// when the working memory cannot be had.
bool meanShapeUnderRows(const double* rows, const double* centred, int32_t P, int32_t F, double* meanShape);

// The one shape that best explains every frame under its camera rows.
// cameraRows is 2F x 3 (frame f's rows in rows f and F + f, column-major),
// centred the centred tracks, 2 x P x F. shape (3 x P) <- the least-squares
// shape pinv(sum_f R_f' R_f) sum_f R_f' W_f (the pseudo-inverse: when every
// frame shares one viewing direction the depth is not determined and the
// shape lies in the image plane); fit (F values, or nullptr) <- per frame
// <W_f, R_f shape>, negative when the frame is explained better by the
// opposite sign of its rows. False when the working memory cannot be had.
bool rigidMeanShape(const double* cameraRows, const double* centred, int32_t P, int32_t F, double* shape,
                    double* fit);
