#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// The parameter moves that change no image: a rotation of every shape
// against its camera (about each axis), and an orthogonal mix of two
// modes (the coefficients' prior is the same for any). gauges holds them
// one after another, count values each.
std::vector<double> gaugeMoves(const PathState& state, int32_t P, int32_t F)
{
    const ParameterLayout layout = parameterLayout(P, F, state.modes);
    const size_t count = layout.count;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    const size_t mixes = (slices - 1) * (slices - 2) / 2;
    std::vector<double> gauges((3 + mixes) * count, 0.0);
    for (int axis = 0; axis < 3; ++axis) {
        double* g = gauges.data() + count * static_cast<size_t>(axis);
        Eigen::Vector3d e = Eigen::Vector3d::Zero();
        e(axis) = 1;
        // Every shape turned by exp([t e]x): each basis column by e x h ...
        for (size_t i = 0; i < slices * points; ++i) {
            const Eigen::Vector3d h(state.basis[3 * i], state.basis[3 * i + 1], state.basis[3 * i + 2]);
            const Eigen::Vector3d d = e.cross(h);
            for (int c = 0; c < 3; ++c) g[3 * i + c] = d(c);
        }
        // ... and each camera back: R_f exp(-[t e]x) = exp(-[t R_f e]x) R_f.
        for (size_t f = 0; f < frames; ++f) {
            const Eigen::Vector3d w = -(cameraRotation(state.cameraRows.data(), F, static_cast<int32_t>(f)) * e);
            for (int c = 0; c < 3; ++c) g[layout.rotations + 3 * f + c] = w(c);
        }
    }
    size_t next = 3;
    for (size_t k = 1; k < slices; ++k) {
        for (size_t l = k + 1; l < slices; ++l) {
            double* g = gauges.data() + count * next++;
            // V <- V (I + t E), E = e_k e_l' - e_l e_k': mode l gains mode k, mode k loses mode l.
            for (size_t i = 0; i < 3 * points; ++i) {
                g[3 * points * l + i] = state.basis[3 * points * k + i];
                g[3 * points * k + i] = -state.basis[3 * points * l + i];
            }
        }
    }
    return gauges;
}

}  // namespace

bool slowDirections(const FitProblem& problem, const PathState& state, QuasiNewtonWork* work, int32_t maxSteps,
                    double budget, SlowDirections* out)
{
    const PathData& data = problem.data;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const bool temporalPrior = problem.options->temporalPrior;
    const ParameterLayout layout = parameterLayout(P, F, state.modes);
    const size_t count = layout.count;
    const size_t basisValues = layout.rotations;
    const size_t means = static_cast<size_t>(state.modes) * static_cast<size_t>(F);
    *out = SlowDirections{};
    // The steps the budget allows: the gauge moves and one spare vector,
    // then per step a curvature-times-direction vector, and at most one
    // kept direction's basis part and means.
    const size_t modes = static_cast<size_t>(state.modes);
    const size_t mixes = modes > 1 ? modes * (modes - 1) / 2 : 0;
    const double fixed = static_cast<double>((3 + mixes + 3) * count);
    const double perStep = static_cast<double>(count + basisValues + means);
    const double affordable = std::floor((budget - fixed) / perStep);
    if (!(affordable >= 1) || maxSteps < 1) return true;
    const size_t m = static_cast<size_t>(std::min(affordable, static_cast<double>(maxSteps)));
    // Each Hessian-vector product by a forward difference of the gradient
    // (from the fit, where it is all but zero), a step of this length along
    // a direction of unit complete-data curvature: about 1e-4 nats of
    // change. Central differences gave the same deviations to three digits
    // on small fits, at twice the evaluations.
    const double h = 1e-2;
    try {
        // Only the directions' curvature times them (U) is kept: each
        // direction is C^-1 of it, formed again where needed, which halves
        // the search's memory (at the end of a dense fit it is what bounds
        // the steps).
        std::vector<double> U((m + 1) * count, 0.0), D(m * means, 0.0);
        std::vector<double> v(count, 0.0), dual(count, 0.0);
        std::vector<double> alpha(m, 0.0), beta(m + 1, 0.0);
        double* w = work->trialGradient.data();

        // The gauge moves, orthonormal in the curvature's inner product:
        // the search keeps clear of them.
        std::vector<double> gauges = gaugeMoves(state, P, F);
        const size_t gaugeCount = gauges.size() / count;
        size_t kept = 0;
        for (size_t i = 0; i < gaugeCount; ++i) {
            double* g = gauges.data() + count * kept;
            if (kept != i) std::copy(gauges.begin() + count * i, gauges.begin() + count * (i + 1), g);
            for (size_t j = 0; j < kept; ++j) {
                const double* e = gauges.data() + count * j;
                std::copy(e, e + count, dual.begin());
                applyCurvature(problem, state, &work->current, dual.data());
                const double along = parameterDot(dual.data(), g, count);
                for (size_t r = 0; r < count; ++r) g[r] -= along * e[r];
            }
            std::copy(g, g + count, dual.begin());
            applyCurvature(problem, state, &work->current, dual.data());
            const double norm2 = parameterDot(g, dual.data(), count);
            if (!(norm2 > 0) || !std::isfinite(norm2)) continue;
            const double scale = 1 / std::sqrt(norm2);
            for (size_t r = 0; r < count; ++r) g[r] *= scale;
            ++kept;
        }
        // z (a dual vector) less its part along the gauge moves:
        // z - C g (g' z) for each.
        const auto clearGauges = [&](double* z) {
            for (size_t i = 0; i < kept; ++i) {
                const double* g = gauges.data() + count * i;
                const double along = parameterDot(g, z, count);
                std::copy(g, g + count, dual.begin());
                applyCurvature(problem, state, &work->current, dual.data());
                for (size_t r = 0; r < count; ++r) z[r] -= along * dual[r];
            }
        };

        // The start: a fixed pseudo-random direction (a linear congruential
        // sequence, so that identical calls stay identical), clear of the
        // gauge moves.
        uint64_t seed = 12345;
        for (size_t r = 0; r < count; ++r) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            v[r] = static_cast<double>(seed >> 11) * (1.0 / 9007199254740992.0) - 0.5;
        }
        centreBasisPart(P, state.modes, v.data());
        if (!temporalParameter(state, F, temporalPrior)) v[layout.temporal] = 0;
        double* u = U.data();
        std::copy(v.begin(), v.end(), u);
        applyCurvature(problem, state, &work->current, u);
        clearGauges(u);
        std::copy(u, u + count, v.begin());
        applyInverseCurvature(problem, state, &work->current, v.data());
        double norm = std::sqrt(parameterDot(v.data(), u, count));
        if (!(norm > 0) || !std::isfinite(norm)) return true;
        for (size_t r = 0; r < count; ++r) {
            v[r] /= norm;
            u[r] /= norm;
        }

        // Lanczos on C^-1 H in C's inner product, C the complete-data
        // curvature and H the curvature of -log p (direction j is
        // C^-1 U_j; the current one in v).
        double* step = work->step.data();
        double* plus = work->direction.data();
        size_t done = 0;
        for (size_t j = 0; j < m; ++j) {
            LikelihoodValue evaluation;
            for (size_t r = 0; r < count; ++r) step[r] = h * v[r];
            moveState(state, step, P, F, temporalPrior, &work->trialState);
            if (!likelihoodGradient(problem, &work->trialState, &work->trial, plus, &evaluation)) return false;
            // z = H v = -(g(h v) - g(0)) / h; the means' change along v likewise.
            double* z = U.data() + count * (j + 1);
            for (size_t r = 0; r < count; ++r) z[r] = -(plus[r] - work->gradient[r]) / h;
            for (size_t r = 0; r < means; ++r) {
                D[means * j + r] = (work->trialState.coeffMeans[r] - state.coeffMeans[r]) / h;
            }
            alpha[j] = parameterDot(v.data(), z, count);
            // Orthogonal, in C's inner product, to every direction so far
            // (direction i's product with z is U_i' C^-1 z) and to the
            // gauge moves.
            std::copy(z, z + count, w);
            applyInverseCurvature(problem, state, &work->current, w);
            for (size_t i = 0; i <= j; ++i) {
                const double along = parameterDot(U.data() + count * i, w, count);
                for (size_t r = 0; r < count; ++r) z[r] -= along * U[count * i + r];
            }
            clearGauges(z);
            std::copy(z, z + count, w);
            applyInverseCurvature(problem, state, &work->current, w);
            const double next = parameterDot(w, z, count);
            done = j + 1;
            if (!(next > 0) || !std::isfinite(next)) break;
            beta[j + 1] = std::sqrt(next);
            for (size_t r = 0; r < count; ++r) {
                v[r] = w[r] / beta[j + 1];
                z[r] /= beta[j + 1];
            }
        }

        // The Ritz pairs of the tridiagonal matrix: the directions where H
        // is well below C, whose variance C^-1 understates by 1 / theta.
        const Eigen::Index n = static_cast<Eigen::Index>(done);
        Eigen::MatrixXd T = Eigen::MatrixXd::Zero(n, n);
        for (Eigen::Index j = 0; j < n; ++j) {
            T(j, j) = alpha[static_cast<size_t>(j)];
            if (j + 1 < n) T(j, j + 1) = T(j + 1, j) = beta[static_cast<size_t>(j) + 1];
        }
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(T);
        if (solver.info() != Eigen::Success) return true;
        std::vector<Eigen::Index> ritz;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double theta = solver.eigenvalues()(i);
            if (!(theta > 1e-6) || !(theta < 1)) continue;
            out->basis.resize(out->basis.size() + basisValues, 0.0);
            out->coefficients.resize(out->coefficients.size() + means, 0.0);
            out->weights.push_back(1 / theta - 1);
            ritz.push_back(i);
        }
        // Each kept pair's direction, sum_j y_j C^-1 U_j: its basis part and
        // the means' change along it.
        for (Eigen::Index j = 0; j < n; ++j) {
            std::copy(U.begin() + count * static_cast<size_t>(j), U.begin() + count * (static_cast<size_t>(j) + 1), v.begin());
            applyInverseCurvature(problem, state, &work->current, v.data());
            for (size_t s = 0; s < ritz.size(); ++s) {
                const double y = solver.eigenvectors()(j, ritz[s]);
                double* b = out->basis.data() + basisValues * s;
                double* c = out->coefficients.data() + means * s;
                for (size_t r = 0; r < basisValues; ++r) b[r] += y * v[r];
                for (size_t r = 0; r < means; ++r) c[r] += y * D[means * static_cast<size_t>(j) + r];
            }
        }
        out->count = static_cast<int32_t>(ritz.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
