/*
 * Runs one round of the alternating fit, re-estimating each part while the others are held. The
 * coefficients' posterior comes first and also completes the points; from it follow the noise
 * variance, the temporal coefficient and the basis, then the rotations, and last the translations
 * and the remaining error. The order matters, because later parts read what earlier ones have just
 * written into state and work. The predicted array serves twice in a round: it carries the basis
 * solve's input first and the projected shapes afterwards.
 */
#include "reconstructShape/core/fit/step.h"

#include <chrono>
#include <cmath>
#include <cstddef>

#include "basisExact/basisExactAll.h"
#include "reconstructShape/core/fit/fit.h"
#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Read from the steady clock, which is never set back, so no part's time can come out negative.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// covariance (9 x F) <- for every frame, the sum over its seen points of
// the shape's posterior covariance sum_jk Cov(z_f)_jk H_j(:, p) H_k(:, p)'
// (j, k over the modes). Frames that see every point read the modes' sums
// of products over all points, scatter (K^2 x 9), formed once.
void shapeCovariances(const PathData& data, const PathState& state, const double* coeffMoments, double* scatter,
                      double* covariance)
{
    const size_t points = static_cast<size_t>(data.P);
    const size_t frames = static_cast<size_t>(data.F);
    const size_t K = static_cast<size_t>(state.modes);
    const size_t modeRows = frames * K;
    const double* modes = state.basis.data() + 3 * points;  // slice k - 1 is mode k
    for (size_t j = 0; j < K; ++j) {
        for (size_t k = 0; k < K; ++k) {
            // The 3 x 3 block of the pair (j, k), column-major. With K = 2 the pair (1, 0) starts
            // at scatter[9] and the pair (0, 1) at scatter[18].
            double* T = scatter + 9 * (j + K * k);
            for (size_t i = 0; i < 9; ++i) T[i] = 0;
            const double* bj = modes + 3 * points * j;
            const double* bk = modes + 3 * points * k;
            for (size_t p = 0; p < points; ++p) {
                for (size_t c = 0; c < 3; ++c) {
                    for (size_t r = 0; r < 3; ++r) T[r + 3 * c] += bj[3 * p + r] * bk[3 * p + c];
                }
            }
        }
    }
    for (size_t f = 0; f < frames; ++f) {
        double* out = covariance + 9 * f;
        for (size_t i = 0; i < 9; ++i) out[i] = 0;
        const double* mean = state.coeffMeans.data() + K * f;
        // The covariance is the second moment less the product of the means, so coeffMoments and
        // state.coeffMeans must come from the same posterior step. A moment of 5 with both means 2
        // leaves 1.
        auto cov = [&](size_t j, size_t k) { return coeffMoments[f * K + j + modeRows * k] - mean[j] * mean[k]; };
        // The counts are whole numbers held as doubles, so the equality is exact. Such a frame
        // costs K^2 block additions, whatever the number of points.
        if (data.pointCounts[f] == static_cast<double>(points)) {
            for (size_t j = 0; j < K; ++j) {
                for (size_t k = 0; k < K; ++k) {
                    const double c = cov(j, k);
                    const double* T = scatter + 9 * (j + K * k);
                    for (size_t i = 0; i < 9; ++i) out[i] += c * T[i];
                }
            }
            continue;
        }
        for (size_t p = 0; p < points; ++p) {
            if (!data.observed[p + points * f]) continue;
            for (size_t k = 0; k < K; ++k) {
                // Summing over j first gives h = sum_j Cov_jk H_j(:, p), so each mode k needs a
                // single outer product. The result is the same sum as above, restricted to the
                // points this frame sees.
                double h[3] = {0, 0, 0};
                for (size_t j = 0; j < K; ++j) {
                    const double c = cov(j, k);
                    for (size_t r = 0; r < 3; ++r) h[r] += c * modes[3 * points * j + 3 * p + r];
                }
                const double* bk = modes + 3 * points * k + 3 * p;
                for (size_t c = 0; c < 3; ++c) {
                    for (size_t r = 0; r < 3; ++r) out[r + 3 * c] += h[r] * bk[c];
                }
            }
        }
    }
}

}  // namespace

bool alternatingStep(const FitProblem& problem, PathState* state, StepWork* work, ReconstructionTiming* timing,
                     double* rms)
{
    const PathData& data = problem.data;
    const ReconstructionOptions& options = *problem.options;
    const int32_t P = data.P;
    const int32_t F = data.F;
    const int32_t K = state->modes;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    double* filled = work->filled.data();

    auto clock = std::chrono::steady_clock::now();
    // The means go straight into state, although posteriorStep receives the state itself as const;
    // the other outputs stay in work for the parts below.
    const PosteriorOutputs posterior{state->coeffMeans.data(), work->coeffMoments.data(), work->residuals.data(),
                                     filled, work->lagMoments.data()};
    if (!posteriorStep(*state, data, options.temporalPrior, posterior)) return false;
    timing->posterior += secondsSince(clock);
    double residualSum = 0;
    for (size_t f = 0; f < frames; ++f) residualSum += work->residuals[f];
    // Each observed point contributes two coordinates, hence the factor 2. The floor keeps the
    // variance above zero when the fit leaves no residual.
    state->noiseVariance = maxIgnoringNaN(residualSum / (2 * data.observedCount), 1e-14);
    if (options.temporalPrior && K > 0) {
        state->a = temporalCoefficient(work->coeffMoments.data(), work->lagMoments.data(), K, F);
    }

    // The basis, from the filled points as F x P coordinate matrices, held
    // in the prediction's array until the new prediction is formed.
    double* firstCoords = work->predicted.data();
    double* secondCoords = firstCoords + frames * points;
    // From point-interleaved pairs to one column per point. With P = 10 and F = 100, point 3 of
    // frame 2 moves from filled[46] and filled[47] to entry 302 of each matrix.
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            firstCoords[f + frames * p] = filled[2 * (p + points * f)];
            secondCoords[f + frames * p] = filled[2 * (p + points * f) + 1];
        }
    }
    clock = std::chrono::steady_clock::now();
    // The solve writes to work->basisVector, so a failure here leaves the old basis in state
    // beside the new coefficient means, noise variance and a.
    if (!basisExactAll(firstCoords, secondCoords, state->coeffMeans.data(),
                       work->coeffMoments.data(), state->cameraRows.data(), F, P, K, work->basisVector.data(),
                       nullptr)) {
        return false;
    }
    timing->basis += secondsSince(clock);
    const size_t slices = static_cast<size_t>(K) + 1;
    // Every slice, the mean shape's and the modes', loses its mean over the points, so the shapes
    // stay centred whatever the coefficients are. The offset this removes from the prediction is
    // left for the translations to take up.
    for (size_t k = 0; k < slices; ++k) {
        const double* slice = work->basisVector.data() + 3 * points * k;
        double* target = state->basis.data() + 3 * points * k;
        for (size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) sum += slice[3 * p + c];
            const double mean = sum / static_cast<double>(P);
            for (size_t p = 0; p < points; ++p) target[3 * p + c] = slice[3 * p + c] - mean;
        }
    }

    // The rotations, for the points completed by the new prediction.
    clock = std::chrono::steady_clock::now();
    double* shapes = work->frameShapes.data();
    double* predicted = work->predicted.data();
    // This overwrites the coordinate matrices, so it has to wait until the basis solve has read
    // them. The cameras are still those from before this round's rotation update.
    expectedShapes(state->basis.data(), state->coeffMeans.data(), P, F, K, shapes);
    projectShapes(state->cameraRows.data(), shapes, P, F, predicted);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            // Observed points keep the values the posterior step gave them; the missing ones are
            // replaced because their old values came from the previous basis.
            if (data.observed[p + points * f]) continue;
            filled[2 * (p + points * f)] = predicted[2 * (p + points * f)];
            filled[2 * (p + points * f) + 1] = predicted[2 * (p + points * f) + 1];
        }
    }
    RotationTask task{filled, shapes, data.order, P, F, state->sweeping};
    if (K > 0) {
        // Uses the new centred basis with this round's coefficient moments. Without modes there
        // are no coefficients to be uncertain about, so the task carries no covariance.
        shapeCovariances(data, *state, work->coeffMoments.data(), work->modeScatter.data(),
                         work->shapeCovariance.data());
        task.shapeCovariance = work->shapeCovariance.data();
    }
    const CameraSet cameras{state->Q.data(), state->cameraRows.data(), predicted};
    const int32_t ownDescents = refineRotations(task, cameras, &work->rotations);
    // Once false it stays false in later rounds. With F = 5 the limit is 2.5: two frames needing
    // their own descent keep the sweep, three end it.
    state->sweeping = state->sweeping && ownDescents < F / 2.0;
    timing->rotations += secondsSince(clock);

    // The translations: the observed points' mean offset from the prediction.
    for (size_t f = 0; f < frames; ++f) {
        // Taken after the rotations, from whatever predicted holds once refineRotations returns.
        // The divisor is the frame's number of seen points, so a frame must see at least one.
        for (size_t c = 0; c < 2; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) {
                if (data.observed[p + points * f]) sum += data.W[c + 2 * (p + points * f)] - predicted[c + 2 * (p + points * f)];
            }
            state->translations[c + 2 * f] = sum / data.pointCounts[f];
        }
    }
    // Measured with the new basis, rotations and translations, whereas the noise variance above
    // rests on the posterior step's residuals, from before those updates.
    double squares = 0;
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            if (!data.observed[p + points * f]) continue;
            for (size_t c = 0; c < 2; ++c) {
                const size_t at = c + 2 * (p + points * f);
                const double offset = data.W[at] - predicted[at] - state->translations[c + 2 * f];
                squares += offset * offset;
            }
        }
    }
    *rms = std::sqrt(squares / (2 * data.observedCount));
    return true;
}
