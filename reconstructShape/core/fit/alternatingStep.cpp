#include "reconstructShape/core/fit/step.h"

#include <chrono>
#include <cmath>
#include <cstddef>

#include "basisExact/basisExactAll.h"
#include "reconstructShape/core/fit/fit.h"
#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const PosteriorOutputs posterior{state->coeffMeans.data(), work->coeffMoments.data(), work->residuals.data(),
                                     filled, work->lagMoments.data()};
    if (!posteriorStep(*state, data, options.temporalPrior, posterior)) return false;
    timing->posterior += secondsSince(clock);
    double residualSum = 0;
    for (size_t f = 0; f < frames; ++f) residualSum += work->residuals[f];
    state->noiseVariance = maxIgnoringNaN(residualSum / (2 * data.observedCount), 1e-14);
    if (options.temporalPrior && K > 0) {
        state->a = temporalCoefficient(work->coeffMoments.data(), work->lagMoments.data(), K, F);
    }

    // The basis, from the filled points as F x P coordinate matrices, held
    // in the prediction's array until the new prediction is formed.
    double* firstCoords = work->predicted.data();
    double* secondCoords = firstCoords + frames * points;
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            firstCoords[f + frames * p] = filled[2 * (p + points * f)];
            secondCoords[f + frames * p] = filled[2 * (p + points * f) + 1];
        }
    }
    clock = std::chrono::steady_clock::now();
    if (!basisExactAll(firstCoords, secondCoords, state->coeffMeans.data(),
                       work->coeffMoments.data(), state->cameraRows.data(), F, P, K, work->basisVector.data(),
                       nullptr)) {
        return false;
    }
    timing->basis += secondsSince(clock);
    const size_t slices = static_cast<size_t>(K) + 1;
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
    expectedShapes(state->basis.data(), state->coeffMeans.data(), P, F, K, shapes);
    projectShapes(state->cameraRows.data(), shapes, P, F, predicted);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            if (data.observed[p + points * f]) continue;
            filled[2 * (p + points * f)] = predicted[2 * (p + points * f)];
            filled[2 * (p + points * f) + 1] = predicted[2 * (p + points * f) + 1];
        }
    }
    const RotationTask task{filled, shapes, data.order, P, F, state->sweeping};
    const CameraSet cameras{state->Q.data(), state->cameraRows.data(), predicted};
    const int32_t ownDescents = refineRotations(task, cameras, &work->rotations);
    state->sweeping = state->sweeping && ownDescents < F / 2.0;
    timing->rotations += secondsSince(clock);

    // The translations: the observed points' mean offset from the prediction.
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < 2; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) {
                if (data.observed[p + points * f]) sum += data.W[c + 2 * (p + points * f)] - predicted[c + 2 * (p + points * f)];
            }
            state->translations[c + 2 * f] = sum / data.pointCounts[f];
        }
    }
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
