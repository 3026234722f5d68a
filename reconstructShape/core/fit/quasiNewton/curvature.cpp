#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <cstddef>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Relative to its mean diagonal entry, the ridge every block gets: a block
// that the data leave singular (a point seen in one frame, a flat shape's
// rotation about its normal) still has an inverse, and along its null
// directions, where the gradient is zero too, the step stays bounded.
const double ridge = 1e-8;

// E[z~ z~'] of frame f, z~ = [1; z_f], into moments ((K + 1) x (K + 1)).
void frameMoments(const PathState& state, const LikelihoodWork& work, int32_t F, size_t f, double* moments)
{
    const size_t K = static_cast<size_t>(state.modes);
    const size_t slices = K + 1;
    const size_t modeRows = static_cast<size_t>(F) * K;
    moments[0] = 1;
    for (size_t k = 1; k < slices; ++k) {
        const double mean = state.coeffMeans[(k - 1) + K * f];
        moments[k] = mean;
        moments[slices * k] = mean;
        for (size_t j = 1; j < slices; ++j) moments[j + slices * k] = work.coeffMoments[f * K + (j - 1) + modeRows * (k - 1)];
    }
}

// block (n x n) += E[z~ z~'] (x) R'R of frame f.
void addFrameBlock(const double* moments, const double* rows, size_t F, size_t f, size_t slices, double* block)
{
    double RtR[3][3];
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            RtR[r][c] = rows[f + 2 * F * r] * rows[f + 2 * F * c] + rows[F + f + 2 * F * r] * rows[F + f + 2 * F * c];
        }
    }
    const size_t n = 3 * slices;
    for (size_t k = 0; k < slices; ++k) {
        for (size_t j = 0; j < slices; ++j) {
            const double m = moments[j + slices * k];
            for (size_t c = 0; c < 3; ++c) {
                for (size_t r = 0; r < 3; ++r) block[(3 * j + r) + n * (3 * k + c)] += m * RtR[r][c];
            }
        }
    }
}

// block (n x n) += E[z~ z~'] (x) weight d d' of frame f, d its viewing
// direction, its rotation's third row (the depth prior's zero depths).
void addDepthBlock(const double* moments, const double* rows, size_t F, size_t f, size_t slices, double weight,
                   double* block)
{
    const Eigen::Matrix3d Rot = cameraRotation(rows, static_cast<int32_t>(F), static_cast<int32_t>(f));
    const double d[3] = {Rot(2, 0), Rot(2, 1), Rot(2, 2)};
    const size_t n = 3 * slices;
    for (size_t k = 0; k < slices; ++k) {
        for (size_t j = 0; j < slices; ++j) {
            const double m = weight * moments[j + slices * k];
            for (size_t c = 0; c < 3; ++c) {
                for (size_t r = 0; r < 3; ++r) block[(3 * j + r) + n * (3 * k + c)] += m * d[r] * d[c];
            }
        }
    }
}

// block (n x n) <- its Cholesky factor (lower), after the ridge.
void factorBlock(size_t n, double* block)
{
    Eigen::Map<Eigen::MatrixXd> A(block, static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    double trace = 0;
    for (size_t i = 0; i < n; ++i) trace += A(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
    const double shift = ridge * (trace > 0 ? trace / static_cast<double>(n) : 1.0);
    for (size_t i = 0; i < n; ++i) A(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) += shift;
    Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> llt(A);
    (void)llt;  // the factor is now in A's lower triangle
}

// v (n values) <- A^-1 v for A's Cholesky factor L (lower) in block.
void solveBlock(size_t n, const double* block, double* v)
{
    const Eigen::Map<const Eigen::MatrixXd> L(block, static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    Eigen::Map<Eigen::VectorXd> x(v, static_cast<Eigen::Index>(n));
    L.triangularView<Eigen::Lower>().solveInPlace(x);
    L.triangularView<Eigen::Lower>().transpose().solveInPlace(x);
}

// v (n values) <- A v for A's Cholesky factor L (lower) in block: L (L' v),
// in place (L' v upwards from its first entry, each of which only reads the
// entries after it; then L y downwards from its last).
void multiplyBlock(size_t n, const double* block, double* v)
{
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (size_t j = i; j < n; ++j) sum += block[j + n * i] * v[j];
        v[i] = sum;
    }
    for (size_t i = n; i-- > 0;) {
        double sum = 0;
        for (size_t j = 0; j <= i; ++j) sum += block[i + n * j] * v[j];
        v[i] = sum;
    }
}

}  // namespace

void factorCurvature(const FitProblem& problem, const PathState& state, LikelihoodWork* work)
{
    const PathData& data = problem.data;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    const size_t n = 3 * slices;
    const size_t blockValues = n * n;
    const double* rows = state.cameraRows.data();
    double* moments = work->moments.data();

    // The basis: one block over every frame for the points seen in all of
    // them; each other point its own, over the frames that see it: the sum
    // over those frames when they are fewer than half, else the whole
    // block less the frames that miss the point.
    double* full = work->fullMatrix.data();
    double* term = work->frameBlock.data();
    const auto ownBlock = [&](size_t p) { return work->pointFactors.data() + blockValues * (p + 1); };
    const auto summed = [&](size_t p) { return 2 * static_cast<size_t>(work->missingPoints[p]) > frames; };
    for (size_t i = 0; i < blockValues; ++i) full[i] = 0;
    if (work->anyMissing) {
        for (size_t p = 0; p < points; ++p) {
            if (!work->missingPoints[p]) continue;
            double* block = ownBlock(p);
            for (size_t i = 0; i < blockValues; ++i) block[i] = 0;
        }
    }
    const double s2 = state.noiseVariance;
    const bool depthPrior = data.depthPrecision > 0;
    double* depth = depthPrior ? work->depthBlock.data() : nullptr;
    for (size_t i = 0; depthPrior && i < blockValues; ++i) depth[i] = 0;
    for (size_t f = 0; f < frames; ++f) {
        frameMoments(state, *work, F, f, moments);
        // The depth prior's, the same for every point whatever frames see
        // it, at the noise's scale as the rest.
        if (depthPrior) addDepthBlock(moments, rows, frames, f, slices, s2 * data.depthPrecision, depth);
        for (size_t i = 0; i < blockValues; ++i) term[i] = 0;
        addFrameBlock(moments, rows, frames, f, slices, term);
        for (size_t i = 0; i < blockValues; ++i) full[i] += term[i];
        if (!work->anyMissing) continue;
        for (size_t p = 0; p < points; ++p) {
            if (!work->missingPoints[p]) continue;
            const bool seen = data.observed[p + points * f] != 0;
            if (summed(p) == seen) {
                double* block = ownBlock(p);
                const double sign = seen ? 1.0 : -1.0;
                for (size_t i = 0; i < blockValues; ++i) block[i] += sign * term[i];
            }
        }
    }
    if (depthPrior) {
        for (size_t i = 0; i < blockValues; ++i) full[i] += depth[i];
        for (size_t p = 0; work->anyMissing && p < points; ++p) {
            if (!work->missingPoints[p] || !summed(p)) continue;
            double* block = ownBlock(p);
            for (size_t i = 0; i < blockValues; ++i) block[i] += depth[i];
        }
    }
    double* shared = work->pointFactors.data();
    for (size_t i = 0; i < blockValues; ++i) shared[i] = full[i];
    factorBlock(n, shared);
    if (work->anyMissing) {
        for (size_t p = 0; p < points; ++p) {
            if (!work->missingPoints[p]) continue;
            double* block = ownBlock(p);
            if (!summed(p)) {
                for (size_t i = 0; i < blockValues; ++i) block[i] += full[i];
            }
            factorBlock(n, block);
        }
    }

    // The rotations: each frame's Gauss-Newton matrix, from its E[s s'] in
    // camera coordinates.
    for (size_t f = 0; f < frames; ++f) {
        const Eigen::Matrix3d Rot = cameraRotation(rows, F, static_cast<int32_t>(f));
        const Eigen::Map<const Eigen::Matrix3d> G(&work->shapeMoments[9 * f]);
        const Eigen::Matrix3d M = Rot * G * Rot.transpose();
        double* B = &work->rotationFactors[9 * f];
        B[0] = M(2, 2);
        B[1] = 0;
        B[2] = -M(0, 2);
        B[3] = 0;
        B[4] = M(2, 2);
        B[5] = -M(1, 2);
        B[6] = -M(0, 2);
        B[7] = -M(1, 2);
        B[8] = M(0, 0) + M(1, 1);
        if (depthPrior) {
            // Every point's zero depth: a turn omega moves u_3 by
            // omega_1 u_2 - omega_2 u_1.
            const Eigen::Map<const Eigen::Matrix3d> Gall(&work->depthMoments[9 * f]);
            const Eigen::Matrix3d A = Rot * Gall * Rot.transpose();
            const double weight = s2 * data.depthPrecision;
            B[0] += weight * A(1, 1);
            B[1] -= weight * A(1, 0);
            B[3] -= weight * A(0, 1);
            B[4] += weight * A(0, 0);
        }
        factorBlock(3, B);
    }
}

namespace {

// v <- C^-1 v (inverse) or C v, C the factored curvature.
void applyBlocks(const FitProblem& problem, const PathState& state, LikelihoodWork* work, double* v, bool inverse)
{
    const PathData& data = problem.data;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    const size_t n = 3 * slices;
    const size_t blockValues = n * n;
    const double s2 = state.noiseVariance;
    const ParameterLayout layout = parameterLayout(P, F, state.modes);
    const auto apply = [inverse](size_t size, const double* factor, double* x) {
        if (inverse) {
            solveBlock(size, factor, x);
        } else {
            multiplyBlock(size, factor, x);
        }
    };

    double* x = work->combined.data();
    for (size_t p = 0; p < points; ++p) {
        for (size_t k = 0; k < slices; ++k) {
            for (size_t c = 0; c < 3; ++c) x[3 * k + c] = v[3 * points * k + 3 * p + c];
        }
        const double* factor =
            work->anyMissing && work->missingPoints[p] ? work->pointFactors.data() + blockValues * (p + 1)
                                                       : work->pointFactors.data();
        apply(n, factor, x);
        for (size_t k = 0; k < slices; ++k) {
            for (size_t c = 0; c < 3; ++c) {
                v[3 * points * k + 3 * p + c] = inverse ? s2 * x[3 * k + c] : x[3 * k + c] / s2;
            }
        }
    }
    if (inverse) centreBasisPart(P, state.modes, v);
    for (size_t f = 0; f < frames; ++f) {
        double* omega = v + layout.rotations + 3 * f;
        apply(3, &work->rotationFactors[9 * f], omega);
        for (int c = 0; c < 3; ++c) {
            if (inverse) {
                omega[c] *= s2;
            } else {
                omega[c] /= s2;
            }
        }
        const double seen = data.pointCounts[f] > 0 ? data.pointCounts[f] : 1;
        if (inverse) {
            v[layout.translations + 2 * f] *= s2 / seen;
            v[layout.translations + 2 * f + 1] *= s2 / seen;
        } else {
            v[layout.translations + 2 * f] *= seen / s2;
            v[layout.translations + 2 * f + 1] *= seen / s2;
        }
    }
    if (inverse) {
        v[layout.logNoise] /= data.observedCount;
    } else {
        v[layout.logNoise] *= data.observedCount;
    }
    if (temporalParameter(state, F, problem.options->temporalPrior)) {
        const double a = state.a;
        const double curvature = static_cast<double>(F - 1) * state.modes * (1 + a * a);
        if (inverse) {
            v[layout.temporal] /= curvature;
        } else {
            v[layout.temporal] *= curvature;
        }
    } else {
        v[layout.temporal] = 0;
    }
}

}  // namespace

void applyInverseCurvature(const FitProblem& problem, const PathState& state, LikelihoodWork* work, double* v)
{
    applyBlocks(problem, state, work, v, true);
}

void applyCurvature(const FitProblem& problem, const PathState& state, LikelihoodWork* work, double* v)
{
    applyBlocks(problem, state, work, v, false);
}
