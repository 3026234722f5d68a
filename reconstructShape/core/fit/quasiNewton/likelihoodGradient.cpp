#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "reconstructShape/core/fit/step.h"
#include "reconstructShape/core/rotations/rotations.h"

ParameterLayout parameterLayout(int32_t P, int32_t F, int32_t modes)
{
    ParameterLayout layout;
    const size_t basis = 3 * static_cast<size_t>(P) * (static_cast<size_t>(modes) + 1);
    const size_t frames = static_cast<size_t>(F);
    layout.rotations = basis;
    layout.translations = basis + 3 * frames;
    layout.logNoise = basis + 5 * frames;
    layout.temporal = layout.logNoise + 1;
    layout.count = layout.temporal + 1;
    return layout;
}

namespace {

// d/da of the expected log prior of the chain's coefficients,
// -(n/2) log(1 - a^2) - (S11 - 2 a S10 + a^2 S00) / (2 (1 - a^2)).
double temporalSlope(const double* coeffMoments, const double* lagMoments, int32_t K, int32_t F, double a)
{
    const size_t rows = static_cast<size_t>(F) * static_cast<size_t>(K);
    double S11 = 0, S00 = 0, S10 = 0;
    for (int32_t f = 0; f < F; ++f) {
        double trace = 0;
        for (int32_t k = 0; k < K; ++k) {
            const size_t row = static_cast<size_t>(f) * static_cast<size_t>(K) + static_cast<size_t>(k);
            trace += coeffMoments[row + rows * static_cast<size_t>(k)];
        }
        if (f > 0) S11 += trace;
        if (f < F - 1) S00 += trace;
    }
    for (int32_t k = 0; k < K; ++k) S10 += lagMoments[static_cast<size_t>(k) * (static_cast<size_t>(K) + 1)];
    const double n = static_cast<double>(F - 1) * K;
    const double v = 1 - a * a;
    const double quadratic = S11 - 2 * a * S10 + a * a * S00;
    const double slope = -2 * S10 + 2 * a * S00;
    return n * a / v - (slope * v + 2 * a * quadratic) / (2 * v * v);
}

// block(:, k0 .. k0 + width - 1) = sum_j moments(j, k) H_j(:, p0 .. p0 +
// count - 1) (moments slices x slices; H_j's 3 count values from basis +
// sliceValues j + 3 p0, contiguous; block's slice k at 3 count k): each
// value summed from 0 in the order of j, as one point at a time would. Four
// values of `width` slices advance side by side in registers, reading each
// basis value once for all of them.
template <size_t width>
void combineSlices(const double* moments, const double* basis, size_t slices, size_t sliceValues, size_t p0,
                   size_t count, size_t k0, double* block)
{
    const size_t values = 3 * count;
    size_t i = 0;
    for (; i + 4 <= values; i += 4) {
        double h[width][4] = {};
        for (size_t j = 0; j < slices; ++j) {
            const double* b = basis + sliceValues * j + 3 * p0 + i;
            for (size_t w = 0; w < width; ++w) {
                const double m = moments[j + slices * (k0 + w)];
                for (size_t l = 0; l < 4; ++l) h[w][l] += m * b[l];
            }
        }
        for (size_t w = 0; w < width; ++w) {
            for (size_t l = 0; l < 4; ++l) block[values * (k0 + w) + i + l] = h[w][l];
        }
    }
    for (; i < values; ++i) {
        double h[width] = {};
        for (size_t j = 0; j < slices; ++j) {
            const double b = basis[sliceValues * j + 3 * p0 + i];
            for (size_t w = 0; w < width; ++w) h[w] += moments[j + slices * (k0 + w)] * b;
        }
        for (size_t w = 0; w < width; ++w) block[values * (k0 + w) + i] = h[w];
    }
}

// Every slice of block, as combineSlices.
void combineBlock(const double* moments, const double* basis, size_t slices, size_t sliceValues, size_t p0,
                  size_t count, double* block)
{
    size_t k = 0;
    for (; k + 4 <= slices; k += 4) combineSlices<4>(moments, basis, slices, sliceValues, p0, count, k, block);
    for (; k + 2 <= slices; k += 2) combineSlices<2>(moments, basis, slices, sliceValues, p0, count, k, block);
    for (; k < slices; ++k) combineSlices<1>(moments, basis, slices, sliceValues, p0, count, k, block);
}

}  // namespace

bool likelihoodGradient(const FitProblem& problem, PathState* state, LikelihoodWork* work, double* gradient,
                        LikelihoodValue* value)
{
    const PathData& data = problem.data;
    const bool temporalPrior = problem.options->temporalPrior;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const int32_t K = state->modes;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t slices = static_cast<size_t>(K) + 1;
    const size_t sliceValues = 3 * points;
    const size_t modeRows = frames * static_cast<size_t>(K);
    const ParameterLayout layout = parameterLayout(P, F, K);

    double logLikelihood = 0;
    const PosteriorOutputs posterior{state->coeffMeans.data(), work->coeffMoments.data(), work->residuals.data(),
                                     nullptr, work->lagMoments.data(), &logLikelihood};
    const double lambda = data.depthPrecision;
    const bool depthPrior = lambda > 0;
    if (!posteriorStep(*state, data, temporalPrior, posterior, lambda)) return false;

    for (size_t i = 0; i < layout.count; ++i) gradient[i] = 0;
    const double* basis = state->basis.data();
    const double* rows = state->cameraRows.data();
    const double s2 = state->noiseVariance;
    double* moments = work->moments.data();
    double* block = work->pointBlock.data();
    double squares = 0;
    for (size_t f = 0; f < frames; ++f) {
        // E[z~ z~'] with z~ = [1; z_f].
        moments[0] = 1;
        for (size_t k = 1; k < slices; ++k) {
            const double mean = state->coeffMeans[(k - 1) + static_cast<size_t>(K) * f];
            moments[k] = mean;
            moments[slices * k] = mean;
            for (size_t j = 1; j < slices; ++j) {
                moments[j + slices * k] =
                    work->coeffMoments[f * static_cast<size_t>(K) + (j - 1) + modeRows * (k - 1)];
            }
        }
        double R[2][3], RtR[3][3];
        for (size_t c = 0; c < 3; ++c) {
            R[0][c] = rows[f + 2 * frames * c];
            R[1][c] = rows[frames + f + 2 * frames * c];
        }
        for (size_t r = 0; r < 3; ++r) {
            for (size_t c = 0; c < 3; ++c) RtR[r][c] = R[0][r] * R[0][c] + R[1][r] * R[1][c];
        }
        const double tx = state->translations[2 * f], ty = state->translations[2 * f + 1];
        double G[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // column-major 3 x 3
        double C[6] = {0, 0, 0, 0, 0, 0};           // column-major 2 x 3
        double offsetSum[2] = {0, 0};
        // The depth prior's: the viewing direction (the rotation's third
        // row), and E[s s'] summed over the points the frame does not see.
        const Eigen::Matrix3d Rot = cameraRotation(rows, F, static_cast<int32_t>(f));
        const double d[3] = {Rot(2, 0), Rot(2, 1), Rot(2, 2)};
        double unseenG[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        size_t blockStart = 0, blockCount = 0;
        for (size_t p = 0; p < points; ++p) {
            const bool seen = data.observed[p + points * f] != 0;
            if (!seen && !depthPrior) continue;
            if (p >= blockStart + blockCount) {
                // E[s_q z~_k] = sum_j E[z~_j z~_k] H_j(:, q) for the block of
                // points from p on (those the frame misses included).
                blockStart = p;
                blockCount = std::min(likelihoodPointBlock, points - p);
                combineBlock(moments, basis, slices, sliceValues, blockStart, blockCount, block);
            }
            // E[s_p z~_k] for slice k at combined + blockValues k.
            const double* combined = block + 3 * (p - blockStart);
            const size_t blockValues = 3 * blockCount;
            if (depthPrior) {
                // Every point's zero depth: -lambda d d' E[s_p z~_k] for each
                // slice, at the noise's scale as the rest (divided by s2 below).
                for (size_t j = 0; j < slices; ++j) {
                    const double* h = combined + blockValues * j;
                    const double along = s2 * lambda * (d[0] * h[0] + d[1] * h[1] + d[2] * h[2]);
                    double* g = gradient + sliceValues * j + 3 * p;
                    for (size_t r = 0; r < 3; ++r) g[r] -= along * d[r];
                    if (seen) continue;
                    const double* b = basis + sliceValues * j + 3 * p;
                    for (size_t r = 0; r < 3; ++r) {
                        for (size_t c = 0; c < 3; ++c) unseenG[r + 3 * c] += h[r] * b[c];
                    }
                }
                if (!seen) continue;
            }
            const double* mean = combined;  // E[s_p]
            const double wx = data.W[2 * (p + points * f)] - tx;
            const double wy = data.W[2 * (p + points * f) + 1] - ty;
            const double ex = wx - (R[0][0] * mean[0] + R[0][1] * mean[1] + R[0][2] * mean[2]);
            const double ey = wy - (R[1][0] * mean[0] + R[1][1] * mean[1] + R[1][2] * mean[2]);
            squares += ex * ex + ey * ey;
            offsetSum[0] += ex;
            offsetSum[1] += ey;
            for (size_t c = 0; c < 3; ++c) {
                C[2 * c] += wx * mean[c];
                C[2 * c + 1] += wy * mean[c];
            }
            const double back[3] = {R[0][0] * wx + R[1][0] * wy, R[0][1] * wx + R[1][1] * wy,
                                    R[0][2] * wx + R[1][2] * wy};
            for (size_t k = 0; k < slices; ++k) {
                const double* h = combined + blockValues * k;
                const double* b = basis + sliceValues * k + 3 * p;
                for (size_t r = 0; r < 3; ++r) {
                    for (size_t c = 0; c < 3; ++c) G[r + 3 * c] += h[r] * b[c];
                }
                double* g = gradient + sliceValues * k + 3 * p;
                const double zk = moments[k];  // E[z~_k]
                for (size_t r = 0; r < 3; ++r) {
                    g[r] += back[r] * zk - (RtR[r][0] * h[0] + RtR[r][1] * h[1] + RtR[r][2] * h[2]);
                }
            }
        }
        // G is sum_p E[s s'] up to symmetry: sum_k E[s z~_k] H_k' is exactly it.
        for (size_t r = 0; r < 3; ++r) {
            for (size_t c = r + 1; c < 3; ++c) {
                const double sym = 0.5 * (G[r + 3 * c] + G[c + 3 * r]);
                G[r + 3 * c] = sym;
                G[c + 3 * r] = sym;
            }
        }
        for (size_t i = 0; i < 9; ++i) work->shapeMoments[9 * f + i] = G[i];
        for (size_t i = 0; i < 6; ++i) work->crossMoments[6 * f + i] = C[i];

        // The rotation vector's gradient: with u = Rot s and v = (w - t; 0),
        // sum_p E[u x (v - Pi' Pi u)] / s2, from M = Rot G Rot' and
        // X = Rot C' (X(a, b) = sum_p E[u_a] v_b).
        Eigen::Matrix3d Gm;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) Gm(r, c) = G[r + 3 * c];
        }
        Eigen::Matrix<double, 3, 2> Ct;
        for (int c = 0; c < 3; ++c) {
            Ct(c, 0) = C[2 * c];
            Ct(c, 1) = C[2 * c + 1];
        }
        const Eigen::Matrix3d M = Rot * Gm * Rot.transpose();
        const Eigen::Matrix<double, 3, 2> X = Rot * Ct;
        double* omega = gradient + layout.rotations + 3 * f;
        omega[0] = (M(2, 1) - X(2, 1)) / s2;
        omega[1] = (X(2, 0) - M(2, 0)) / s2;
        omega[2] = (X(0, 1) - X(1, 0)) / s2;
        if (depthPrior) {
            // -lambda/2 E[u_3^2] summed over every point: a turn omega moves u_3
            // by omega_1 u_2 - omega_2 u_1.
            double* all = &work->depthMoments[9 * f];
            for (size_t r = 0; r < 3; ++r) {
                for (size_t c = 0; c < 3; ++c) all[r + 3 * c] = G[r + 3 * c] + 0.5 * (unseenG[r + 3 * c] + unseenG[c + 3 * r]);
            }
            const Eigen::Map<const Eigen::Matrix3d> Gall(all);
            const Eigen::Matrix3d Mall = Rot * Gall * Rot.transpose();
            omega[0] -= lambda * Mall(2, 1);
            omega[1] += lambda * Mall(2, 0);
        }
        gradient[layout.translations + 2 * f] = offsetSum[0] / s2;
        gradient[layout.translations + 2 * f + 1] = offsetSum[1] / s2;
    }
    const size_t basisValues = sliceValues * slices;
    for (size_t i = 0; i < basisValues; ++i) gradient[i] /= s2;
    centreBasisPart(P, K, gradient);

    double residualSum = 0;
    for (size_t f = 0; f < frames; ++f) residualSum += work->residuals[f];
    gradient[layout.logNoise] = residualSum / (2 * s2) - data.observedCount;
    if (temporalParameter(*state, F, temporalPrior)) {
        const double a = state->a;
        gradient[layout.temporal] =
            temporalSlope(work->coeffMoments.data(), work->lagMoments.data(), K, F, a) * (1 - a * a);
    }
    if (data.cameraPrecision > 0) {
        logLikelihood += cameraMotionPrior(rows, F, data.cameraPrecision, gradient + layout.rotations);
    }
    value->logLikelihood = logLikelihood;
    value->squares = squares;
    return true;
}

void centreBasisPart(int32_t P, int32_t modes, double* v)
{
    const size_t points = static_cast<size_t>(P);
    for (size_t k = 0; k <= static_cast<size_t>(modes); ++k) {
        double* slice = v + 3 * points * k;
        for (size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) sum += slice[3 * p + c];
            const double mean = sum / static_cast<double>(P);
            for (size_t p = 0; p < points; ++p) slice[3 * p + c] -= mean;
        }
    }
}
