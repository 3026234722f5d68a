#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "reconstructShape/core/fit/quasiNewton/quasiNewton.h"

namespace {

// Everything moves but the basis's component along v (the depth being
// profiled) and the temporal coefficient: that part of the gradient is set
// to 0.
void holdDepth(const ParameterLayout& layout, const Eigen::Vector3d& v, size_t points, size_t slices, double* gradient)
{
    for (size_t k = 0; k < slices; ++k) {
        for (size_t p = 0; p < points; ++p) {
            double* g = gradient + 3 * points * k + 3 * p;
            const double along = v(0) * g[0] + v(1) * g[1] + v(2) * g[2];
            for (int c = 0; c < 3; ++c) g[c] -= along * v(c);
        }
    }
    gradient[layout.temporal] = 0;
}

// *fitted fitted again, its depth along v held (holdDepth), by
// steps along the curvature's inverse times the gradient, each halved
// until log p rises. *logLikelihood <- log p at the end. False when the
// posterior's memory cannot be had.
bool refitAround(const FitProblem& problem, const Eigen::Vector3d& v, QuasiNewtonWork* qn, PathState* fitted,
                 double* logLikelihood, int32_t* evaluations)
{
    const PathData& data = problem.data;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const ParameterLayout layout = parameterLayout(P, F, fitted->modes);
    const size_t count = layout.count;
    const size_t points = static_cast<size_t>(P);
    const size_t slices = static_cast<size_t>(fitted->modes) + 1;
    const bool temporalPrior = problem.options->temporalPrior;
    LikelihoodValue value;
    if (!likelihoodGradient(problem, fitted, &qn->current, qn->gradient.data(), &value)) return false;
    ++*evaluations;
    double L = value.logLikelihood;
    for (int32_t iteration = 0; iteration < 50 && std::isfinite(L); ++iteration) {
        factorCurvature(problem, *fitted, &qn->current);
        holdDepth(layout, v, points, slices, qn->gradient.data());
        double* d = qn->direction.data();
        std::copy(qn->gradient.begin(), qn->gradient.end(), d);
        applyInverseCurvature(problem, *fitted, &qn->current, d);
        holdDepth(layout, v, points, slices, d);
        const double slope = parameterDot(qn->gradient.data(), d, count);
        // Twice the gain the step predicts, in nats: the drops that matter
        // are tens of nats or more.
        if (!(slope > 0.02)) break;
        double length = cappedStepLength(d, layout, F);
        bool accepted = false;
        for (int tries = 0; tries < 30 && !accepted; ++tries) {
            for (size_t i = 0; i < count; ++i) qn->step[i] = length * d[i];
            moveState(*fitted, qn->step.data(), P, F, temporalPrior, &qn->trialState);
            if (!likelihoodGradient(problem, &qn->trialState, &qn->trial, qn->trialGradient.data(), &value)) {
                return false;
            }
            ++*evaluations;
            if (std::isfinite(value.logLikelihood) && value.logLikelihood > L) {
                accepted = true;
            } else {
                length *= 0.5;
            }
        }
        if (!accepted) break;
        std::swap(*fitted, qn->trialState);
        std::swap(qn->current, qn->trial);
        std::swap(qn->gradient, qn->trialGradient);
        L = value.logLikelihood;
    }
    *logLikelihood = L;
    return true;
}

}  // namespace

bool depthProfile(const FitProblem& withPrior, const PathState& state, DepthProfileWork work, DepthProfile* profile)
{
    // What the tracks alone say of the depth: the profile of log p(W | theta)
    // without the depth prior, which would hold any depth.
    FitProblem problem = withPrior;
    problem.data.depthPrecision = 0;
    const PathData& data = problem.data;
    const size_t frames = static_cast<size_t>(data.F);
    const size_t points = static_cast<size_t>(data.P);
    const size_t slices = static_cast<size_t>(state.modes) + 1;
    *profile = DepthProfile{};
    QuasiNewtonWork ownWork;
    PathState ownState;
    if (!work.qn) {
        ownWork.memory = 0;
        if (!allocateQuasiNewtonWork(data, state.modes, &ownWork)) return false;
        work.qn = &ownWork;
    }
    if (!work.state) {
        if (!allocatePathState(data.P, data.F, state.modes, &ownState)) return false;
        work.state = &ownState;
    }

    // The direction the cameras see least: the eigenvector of the smallest
    // eigenvalue of sum_f R_f' R_f over the cameras' two rows.
    Eigen::Matrix3d seen = Eigen::Matrix3d::Zero();
    const double* rows = state.cameraRows.data();
    for (size_t f = 0; f < frames; ++f) {
        for (size_t r = 0; r < 2; ++r) {
            const Eigen::Vector3d row(rows[f + frames * r], rows[f + frames * r + 2 * frames],
                                      rows[f + frames * r + 4 * frames]);
            seen += row * row.transpose();
        }
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(seen);
    const Eigen::Vector3d v = solver.eigenvectors().col(0);
    for (int c = 0; c < 3; ++c) profile->direction[c] = v(c);

    // log p at the fit, as the refit finds it (it may still rise a little
    // where the fit stopped short of the cameras' own maximum).
    *work.state = state;
    double fitted = 0;
    if (!refitAround(problem, v, work.qn, work.state, &fitted, &profile->evaluations)) return false;

    // The same, with that depth doubled and halved.
    const double factors[2] = {2.0, 0.5};
    double drop = std::numeric_limits<double>::infinity();
    for (const double factor : factors) {
        *work.state = state;
        double* basis = work.state->basis.data();
        for (size_t k = 0; k < slices; ++k) {
            for (size_t p = 0; p < points; ++p) {
                double* h = basis + 3 * points * k + 3 * p;
                const double along = (factor - 1) * (v(0) * h[0] + v(1) * h[1] + v(2) * h[2]);
                for (int c = 0; c < 3; ++c) h[c] += along * v(c);
            }
        }
        double stretched = 0;
        if (!refitAround(problem, v, work.qn, work.state, &stretched, &profile->evaluations)) return false;
        if (std::isnan(stretched)) continue;
        drop = std::min(drop, fitted - stretched);
    }
    // Quadratic in log depth: a drop of (log 2)^2 / (2 std^2).
    const double logTwo = std::log(2.0);
    profile->gain = drop < 0 ? -drop : 0;
    profile->relativeStd = drop > 0 ? logTwo / std::sqrt(2 * drop) : std::numeric_limits<double>::infinity();
    return true;
}
