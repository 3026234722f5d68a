#include "reconstructShape/core/fit/step.h"

#include <cstddef>

#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Frame f's squared distance between its points and the prediction: per
// point the two coordinates, then the points in order.
double frameCost(const double* W, const double* predicted, size_t P, size_t f)
{
    const double* w = W + 2 * P * f;
    const double* p = predicted + 2 * P * f;
    double sum = 0;
    for (size_t i = 0; i < P; ++i) {
        const double du = w[2 * i] - p[2 * i];
        const double dv = w[2 * i + 1] - p[2 * i + 1];
        sum += du * du + dv * dv;
    }
    return sum;
}

// trace(R Cov R') for a frame's two camera rows (own: 6 values, a one-frame
// camera's layout) and its covariance sum (3 x 3, column-major); 0 without
// one.
double covarianceCost(const double* own, const double* covariance)
{
    if (!covariance) return 0;
    double sum = 0;
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) sum += own[r + 2 * i] * covariance[i + 3 * j] * own[r + 2 * j];
        }
    }
    return sum;
}

// Frame f's two camera rows from quat, into rows f and F + f of rows.
void frameRows(const double* quat, size_t F, size_t f, double* rows)
{
    double own[6];
    cameraRowsFromQuaternions(quat, 1, own);
    for (int c = 0; c < 3; ++c) {
        rows[f + 2 * F * c] = own[2 * c];
        rows[F + f + 2 * F * c] = own[2 * c + 1];
    }
}

// Frame f's two rows of rows (2F x 3), laid out as a one-frame camera.
void ownRows(const double* rows, size_t F, size_t f, double* own)
{
    for (size_t c = 0; c < 3; ++c) {
        own[2 * c] = rows[f + 2 * F * c];
        own[2 * c + 1] = rows[F + f + 2 * F * c];
    }
}

}  // namespace

int32_t refineRotations(const RotationTask& task, const CameraSet& cameras, RotationWork* work)
{
    const double* W = task.W;
    const double* shapes = task.shapes;
    const int32_t P = task.P;
    const int32_t F = task.F;
    const bool sweep = task.sweep;
    double* Q = cameras.Q;
    double* cameraRows = cameras.rows;
    double* predicted = cameras.predicted;
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t rowValues = 6 * frames;
    const double* covariance = task.shapeCovariance;
    for (size_t f = 0; f < frames; ++f) {
        double own[6];
        ownRows(cameraRows, frames, f, own);
        work->currentCosts[f] =
            frameCost(W, predicted, points, f) + covarianceCost(own, covariance ? covariance + 9 * f : nullptr);
    }

    sweepCandidates(task, Q, work);
    double* candidates = work->candidates.data();
    double* candidateRows = work->candidateRows.data();
    if (sweep) {
        cameraRowsFromQuaternions(candidates, F, candidateRows);
    } else {
        for (size_t k = 0; k < rowValues; ++k) candidateRows[k] = cameraRows[k];
    }

    // Frame by frame (each frame's work reads and writes that frame's values
    // alone): the candidate's prediction and cost; a frame that came out
    // clearly worse descends from its own rotation; the candidate replaces
    // the frame's rotation when it fits better.
    double* candidatePredicted = work->candidatePredicted.data();
    int32_t ownDescents = 0;
    for (size_t f = 0; f < frames; ++f) {
        const double* frameShape = shapes + 3 * points * f;
        const double* frameW = W + 2 * points * f;
        double* framePredicted = predicted + 2 * points * f;
        double own[6];
        if (sweep) {
            ownRows(candidateRows, frames, f, own);
            projectShapes(own, frameShape, P, 1, candidatePredicted);
            work->candidateCosts[f] = frameCost(frameW, candidatePredicted, points, 0) +
                                      covarianceCost(own, covariance ? covariance + 9 * f : nullptr);
            work->worse[f] = work->candidateCosts[f] > work->currentCosts[f] * (1 + 1e-6) + 1e-15;
        } else {
            for (size_t k = 0; k < 2 * points; ++k) candidatePredicted[k] = framePredicted[k];
            work->candidateCosts[f] = work->currentCosts[f];
            work->worse[f] = 1;
        }
        if (work->worse[f]) {
            ++ownDescents;
            descendOwnFrame(*work, static_cast<int32_t>(f), Q + 4 * f, candidates + 4 * f);
            frameRows(candidates + 4 * f, frames, f, candidateRows);
            ownRows(candidateRows, frames, f, own);
            projectShapes(own, frameShape, P, 1, candidatePredicted);
            work->candidateCosts[f] = frameCost(frameW, candidatePredicted, points, 0) +
                                      covarianceCost(own, covariance ? covariance + 9 * f : nullptr);
        }
        if (!(work->candidateCosts[f] < work->currentCosts[f])) continue;
        for (int c = 0; c < 4; ++c) Q[4 * f + c] = candidates[4 * f + c];
        for (int c = 0; c < 3; ++c) {
            cameraRows[f + 2 * frames * c] = candidateRows[f + 2 * frames * c];
            cameraRows[frames + f + 2 * frames * c] = candidateRows[frames + f + 2 * frames * c];
        }
        for (size_t k = 0; k < 2 * points; ++k) framePredicted[k] = candidatePredicted[k];
    }
    return ownDescents;
}
