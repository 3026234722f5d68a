// The fit as an optimisation: the exact marginal log-likelihood of the
// observed tracks, log p(W | theta) with the mode coefficients integrated
// out, its gradient by Fisher's identity, the complete-data curvature that
// preconditions it, and the stage that maximises it by limited-memory
// quasi-Newton steps.
//
// The parameters theta, as one vector (likelihoodParameterCount values):
//   the basis, 3 x P x (modes + 1), as PathState holds it (centred over the
//     points: its mean over the points is a translation, which the
//     translations carry);
//   each frame's rotation increment omega_f (3 x F), a rotation vector on the
//     left: the frame's rotation becomes exp([omega_f]x) R_f;
//   the translations, 2 x F;
//   log of the noise variance;
//   atanh(a), a the temporal prior's coefficient (held at 0 and never moved
//     without the temporal prior, without modes or with one frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "reconstructShape/core/fit/fitState.h"

// The number of parameters at `modes` modes.
inline size_t likelihoodParameterCount(int32_t P, int32_t F, int32_t modes)
{
    return 3 * static_cast<size_t>(P) * (static_cast<size_t>(modes) + 1) + 5 * static_cast<size_t>(F) + 2;
}

// The offsets of each part within the parameter vector.
struct ParameterLayout {
    size_t rotations = 0;     // 3F values
    size_t translations = 0;  // 2F values
    size_t logNoise = 0;
    size_t temporal = 0;  // atanh(a)
    size_t count = 0;
};

ParameterLayout parameterLayout(int32_t P, int32_t F, int32_t modes);

// The points whose E[s z~_k] an evaluation forms at once (one block of
// the frame's points, slice by slice).
const size_t likelihoodPointBlock = 64;

// The working memory of one evaluation and its curvature, sized once for K
// modes.
struct LikelihoodWork {
    std::vector<double> coeffMoments;  // F*K x K
    std::vector<double> residuals;     // F
    std::vector<double> lagMoments;    // K x K
    std::vector<double> shapeMoments;  // 9 x F: sum over the frame's seen points of E[s s'] (3 x 3)
    std::vector<double> depthMoments;  // 9 x F with the depth prior: the same over every point
    std::vector<double> crossMoments;  // 6 x F: sum over them of (w - t) E[s]' (2 x 3)
    std::vector<double> moments;       // (K + 1)^2: one frame's E[[1; z][1; z]']
    std::vector<double> combined;      // 3 (K + 1): scratch of the curvature's products
    std::vector<double> pointBlock;    // 3 B (K + 1): E[s z~_k] of a block of B points, slice by slice
    std::vector<double> fullMatrix;    // n^2, n = 3(K + 1): the basis block over every frame
    std::vector<double> frameBlock;    // n^2: one frame's term of it
    std::vector<double> depthBlock;    // n^2 with the depth prior: its block, every point's
    std::vector<double> pointFactors;  // P n^2 when points are missing, else n^2: Cholesky factors
    std::vector<double> rotationFactors;  // 9 x F: each frame's rotation block, factored
    std::vector<int32_t> missingPoints;   // P: the frames that miss the point
    bool anyMissing = false;
};

// Sized for the data's points and frames at K modes; false when the memory
// cannot be had.
bool allocateLikelihoodWork(const PathData& data, int32_t K, LikelihoodWork* work);

// The camera-motion prior: the change of the camera's turn from one frame
// to the next, v_{f+1} - v_f (v_f the rotation vector of R_{f+1} R_f', R_f
// frame f's camera rotation), is Gaussian with precision `precision` per
// component (1 / s^2, s in radians), so that a camera turning steadily about
// one axis, at any rate, costs nothing, and one that jumps about to follow
// the body's deformation costs much. cameraRows is 2F x 3 (frame f's rows at
// f and F + f). Returns log p of the cameras' turns up to its constant, 0
// for fewer than 3 frames or no precision; adds its slope along each frame's
// turn (R_f <- exp(e_f) R_f, as moveState turns it) to gradient (3 x F) when
// that is not nullptr.
double cameraMotionPrior(const double* cameraRows, int32_t F, double precision, double* gradient);

// The RMS over the frames of the change of the camera's turn, ||v_{f+1} -
// v_f|| in radians (as cameraMotionPrior measures it); 0 for fewer than 3
// frames.
double cameraTurnChange(const double* cameraRows, int32_t F);

// What one evaluation gives, besides the gradient.
struct LikelihoodValue {
    // log p(W | theta), working units; with the depth prior
    // (data.depthPrecision > 0) log p(W, zeros | theta), the tracks and the
    // prior's zero depths together; with the camera-motion prior
    // (data.cameraPrecision > 0) plus its log p: what the fit maximises.
    double logLikelihood = 0;
    double squares = 0;        // the squared residuals of the mean shapes, summed over the seen coordinates
};

// log p(W | theta) and its gradient at the state's parameters. With the
// depth prior (data.depthPrecision = lambda > 0) every frame's every point,
// seen or not, is also observed at depth 0 along the camera's viewing
// direction d_f with variance 1 / lambda: log p(W, zeros | theta), whose
// part -lambda/2 sum_f sum_p E[(d_f' s_fp)^2] holds the shapes' depth
// (their posterior, the coefficients' included) where the tracks leave it
// free. With the camera-motion prior (data.cameraPrecision > 0) its
// cameraMotionPrior is added, value and slope.
// state->coeffMeans <- the coefficients' posterior means; gradient
// (parameterLayout(...).count values) <- d log p / d theta at the state
// (the rotation part at omega = 0), by Fisher's identity from the
// posterior's first and second moments; work holds the moments the
// curvature reads. Missing entries are left out exactly. False when the
// posterior's working memory cannot be had.
bool likelihoodGradient(const FitProblem& problem, PathState* state, LikelihoodWork* work, double* gradient,
                        LikelihoodValue* value);

// The complete-data curvature at the state of the last likelihoodGradient
// call, factored in work: per point the basis's 3(K+1) x 3(K+1) block
// sum over the frames that see it of E[z~ z~'] (x) R_f'R_f / s2, per frame
// the Gauss-Newton matrix of its rotation vector
// [[M33, 0, -M13], [0, M33, -M23], [-M13, -M23, M11 + M22]] / s2 with M the
// frame's E[s s'] in camera coordinates (with the depth prior, plus
// lambda [[A22, -A21, 0], [-A12, A11, 0], [0, 0, 0]], A the same over every
// point, and lambda E[z~ z~'] (x) d_f d_f' in every point's basis block), its seen points / s2 for each
// translation, the seen coordinates / 2 for log s2 and (F - 1) K (1 + a^2)
// for atanh(a). Every block gets a small ridge, relative to its trace, so
// that a degenerate one stays invertible.
void factorCurvature(const FitProblem& problem, const PathState& state, LikelihoodWork* work);

// v <- the curvature's inverse times v, in place; the basis part is then
// centred over the points (the parameters keep the basis centred).
// work->combined is its scratch.
void applyInverseCurvature(const FitProblem& problem, const PathState& state, LikelihoodWork* work, double* v);

// v <- the curvature times v (its blocks as factored; the basis part is
// not centred). work->combined is its scratch.
void applyCurvature(const FitProblem& problem, const PathState& state, LikelihoodWork* work, double* v);

// The basis part of v (the parameter vector's first 3P(modes + 1) values)
// centred over the points, slice by slice and coordinate by coordinate.
void centreBasisPart(int32_t P, int32_t modes, double* v);

// to <- from moved by step (parameterLayout's layout): the basis and the
// translations added, each frame's rotation turned by exp([omega_f]x) on
// the left (its quaternion and camera rows), the noise variance scaled by
// exp(.) (at least 1e-14) and atanh(a) moved within [0, atanh(0.9999)] when
// the prior's coefficient is a parameter. The rest of to is from's.
void moveState(const PathState& from, const double* step, int32_t P, int32_t F, bool temporalPrior, PathState* to);

// The modes re-expressed so that the coefficients' posterior fits their
// prior: with c and Sigma the prior's mean and covariance that maximise the
// expected log prior of the posterior's moments (work's, from the last
// likelihoodGradient at from, whose coeffMeans it also reads), the modes V
// become V Sigma^(1/2), the mean shape H0 + V c, and the coefficient means
// Sigma^(-1/2) (E[z] - c). The shapes the coefficients make are unchanged;
// the log-likelihood does not fall (an EM step in the prior's mean and
// covariance, which the fixed prior N(0, I) makes a move of the
// parameters). These moves are the likelihood's flattest directions, which
// gradient steps cross only slowly. False (to untouched) without modes or
// when the covariance is not positive definite.
bool expandCoefficients(const PathState& from, const LikelihoodWork& work, int32_t P, int32_t F, bool temporalPrior,
                        PathState* to);


// sum_i x[i] y[i] over two parameter vectors of n values, in index order.
double parameterDot(const double* x, const double* y, size_t n);

// The step length from 1 that turns no frame by more than 0.5 radians
// along the direction d (layout's rotation part): the rotations' cost is
// quadratic only near the current rotation.
double cappedStepLength(const double* d, const ParameterLayout& layout, int32_t F);

// Whether a is one of the parameters.
inline bool temporalParameter(const PathState& state, int32_t F, bool temporalPrior)
{
    return temporalPrior && state.modes > 0 && F > 1;
}

// Two arrays of `size` values each that are idle while a quasi-Newton stage
// runs, which it may hold its memory's pairs in: a path lends its
// alternating step's filled points and prediction, which the stage neither
// reads nor writes, and which every alternating step forms afresh.
struct IdleArrays {
    double* first = nullptr;
    double* second = nullptr;
    size_t size = 0;
};

// The working memory of a quasi-Newton stage, allocated once per path.
struct QuasiNewtonWork {
    LikelihoodWork current, trial;
    PathState trialState;
    std::vector<double> gradient, trialGradient, direction, step;
    // The memory's pairs, memory x count each. A stage's pairs are of no use
    // once it ends (the next one starts its memory afresh), so they are held
    // in the lent idle arrays where they fit there, else in ownPairs.
    double* pairsS = nullptr;
    double* pairsY = nullptr;
    std::vector<double> ownPairs;
    std::vector<double> rho, alpha;  // memory, memory
    int32_t memory = 10;

    // A copy would point into the original's pairs; a move keeps them.
    QuasiNewtonWork() = default;
    QuasiNewtonWork(const QuasiNewtonWork&) = delete;
    QuasiNewtonWork& operator=(const QuasiNewtonWork&) = delete;
    QuasiNewtonWork(QuasiNewtonWork&&) = default;
    QuasiNewtonWork& operator=(QuasiNewtonWork&&) = default;
};

// Sizes the work for K modes; the pairs go into `idle` where they fit. False
// when the memory cannot be had.
bool allocateQuasiNewtonWork(const PathData& data, int32_t K, QuasiNewtonWork* work, IdleArrays idle = IdleArrays{});

// How well the tracks fix the shapes' depth: the profile of log p(W | theta)
// (the tracks' own, without the depth prior that bounds the fit's depth)
// along the depth the cameras see least (v, the eigenvector of the
// smallest eigenvalue of sum_f R_f' R_f). The basis's component along v is
// doubled and halved, and each time everything else but a (the rotations,
// the translations, the noise variance and the basis's other components)
// is fitted again, as it is at the state itself: a depth the turning
// cameras show costs log-likelihood either way, one that a turn can trade
// for (or that no camera sees) costs none.
struct DepthProfile {
    // The depth's standard deviation along v relative to itself, from the
    // smaller of the two drops read as a quadratic in log depth:
    // log 2 / sqrt(2 drop); Inf when either change costs nothing.
    double relativeStd = std::numeric_limits<double>::quiet_NaN();
    // What the better change gained over the state (0 when both cost):
    // more than rounding means that the state's depth is no maximum.
    double gain = 0;
    int32_t evaluations = 0;  // the likelihood evaluations it took
    double direction[3] = {0, 0, 0};  // v
};
// Its working memory: a quasi-Newton stage's (whose pairs it leaves alone)
// and a state, each sized for state.modes modes and free while it runs;
// what is not given (nullptr) it allocates for the call.
struct DepthProfileWork {
    QuasiNewtonWork* qn = nullptr;
    PathState* state = nullptr;
};
// False when the memory cannot be had.
bool depthProfile(const FitProblem& problem, const PathState& state, DepthProfileWork work, DepthProfile* profile);

// The directions along which the likelihood is flatter than its
// complete-data curvature C says: Lanczos on C^-1 H (in C's inner product)
// from a fixed start, H the curvature of -log p by forward differences of
// the gradient, the gauge moves (a rotation of the shapes against the
// cameras, an orthogonal mix of two modes) kept out. H^-1 is then C^-1 plus
// sum_i (1 / theta_i - 1) x_i x_i' over the Ritz pairs (theta_i, x_i) with
// theta_i in (1e-6, 1): where H is below C, C^-1 understates the variance.
// Below 1e-6 lie the moves that the coefficients' prior alone holds (the
// modes re-expressed against their coefficients), which barely change a
// shape. For each such pair: its basis part, the change of the
// coefficients' posterior means along it, and 1 / theta - 1.
struct SlowDirections {
    int32_t count = 0;
    std::vector<double> basis;         // count x 3P(K + 1)
    std::vector<double> coefficients;  // count x K F
    std::vector<double> weights;       // count
};
// At the state of work->current's last likelihoodGradient (whose gradient
// is in work->gradient and whose posterior means are state.coeffMeans) and
// factorCurvature; work's trial, trialState, trialGradient, direction and
// step are its scratch. At most maxSteps Lanczos steps (one evaluation
// each), fewer where its memory would exceed budget values (doubles). False
// when the memory cannot be had.
bool slowDirections(const FitProblem& problem, const PathState& state, QuasiNewtonWork* work, int32_t maxSteps,
                    double budget, SlowDirections* out);

// What a quasi-Newton stage measured besides its steps and whether it
// converged (which StageRun holds).
struct QuasiNewtonRun {
    int32_t evaluations = 0;  // likelihood and gradient evaluations
    double gradientSize = 0;  // sqrt(g' C^-1 g) at the end, C the curvature
};

// One stage's fit by preconditioned L-BFGS on -log p(W | theta) (with the
// depth prior, of the tracks and its zero depths), from the
// state as it stands, at state->modes modes. Each step: the direction from
// the memory's pairs (the curvature's inverse as the initial matrix; the
// memory cleared when that is no descent direction), the step length from
// 1 (at most 0.5 radians of turn in any frame) halved until the
// log-likelihood rises by at least 1e-4 of the step's first-order gain; the
// pair kept when s'y > 0. Converged when the camera-seen shapes' relative
// change per step stays below tolerance / 30 three steps in a row, or when
// no step along the curvature's own direction raises the log-likelihood and
// the remaining predicted gain g'C^-1g / 2 is below 1e-6 nats (the
// maximum, to rounding). Every step is reported as an iteration
// (run->done + the stage's count). run's iterations and converged are
// filled, and *result. ok, outOfMemory or interrupted.
ReconstructionStatus quasiNewtonStage(const FitProblem& problem, PathState* state, FitWork* work,
                                      QuasiNewtonWork* qn, StageRun* run, QuasiNewtonRun* result);
