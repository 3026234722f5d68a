/*
 * Updates each frame's camera rotation against the tracks W while the shapes stay fixed. Candidate
 * rotations come from sweepCandidates, and frames whose candidate is clearly worse, or all frames
 * when sweep is false, descend from their own rotation instead. A candidate replaces the current
 * rotation only where it lowers that frame's squared image distance. On entry predicted and
 * cameraRows must already belong to Q, since the costs to beat are taken from predicted.
 */
#include "reconstructShape/core/refineRotations.h"

#include <cstddef>

#include "reconstructShape/core/cameraRowsFromQuaternions.h"
#include "reconstructShape/core/descendOwnFrame.h"
#include "reconstructShape/core/projectShapes.h"
#include "reconstructShape/core/sweepCandidates.h"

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

// Frame f's two camera rows from quat, into rows f and F + f of rows.
void frameRows(const double* quat, size_t F, size_t f, double* rows)
{
    double own[6];
    cameraRowsFromQuaternions(quat, 1, own);
    for (int c = 0; c < 3; ++c) {
        // rows is 2F x 3 column-major and own is 2 x 3. With F = 10, f = 3 and c = 1 the two
        // values go to rows[23] and rows[33].
        rows[f + 2 * F * c] = own[2 * c];
        rows[F + f + 2 * F * c] = own[2 * c + 1];
    }
}

}  // namespace

int32_t refineRotations(const double* W, const double* shapes, const int32_t* order, int32_t P, int32_t F, bool sweep,
                        double* Q, double* cameraRows, double* predicted, RotationWork* work)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t rowValues = 6 * frames;
    const size_t imageValues = 2 * points * frames;
    for (size_t f = 0; f < frames; ++f) work->currentCosts[f] = frameCost(W, predicted, points, f);

    sweepCandidates(W, shapes, Q, order, P, F, sweep, work);
    double* candidates = work->candidates.data();
    double* candidateRows = work->candidateRows.data();
    double* candidatePredicted = work->candidatePredicted.data();
    if (sweep) {
        cameraRowsFromQuaternions(candidates, F, candidateRows);
        projectShapes(candidateRows, shapes, P, F, candidatePredicted);
        for (size_t f = 0; f < frames; ++f) {
            work->candidateCosts[f] = frameCost(W, candidatePredicted, points, f);
            // The slack keeps round-off from triggering a descent: a current cost of 2 needs a
            // candidate above about 2.000002, and the absolute term covers costs near 0. A
            // candidate worse within the slack is simply not accepted below.
            work->worse[f] = work->candidateCosts[f] > work->currentCosts[f] * (1 + 1e-6) + 1e-15;
        }
    } else {
        for (size_t k = 0; k < rowValues; ++k) candidateRows[k] = cameraRows[k];
        for (size_t k = 0; k < imageValues; ++k) candidatePredicted[k] = predicted[k];
        for (size_t f = 0; f < frames; ++f) {
            work->candidateCosts[f] = work->currentCosts[f];
            work->worse[f] = 1;
        }
    }

    // The frames that came out clearly worse descend from their own rotation.
    int32_t ownDescents = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (!work->worse[f]) continue;
        ++ownDescents;
        descendOwnFrame(*work, static_cast<int32_t>(f), Q + 4 * f, candidates + 4 * f);
        frameRows(candidates + 4 * f, frames, f, candidateRows);
        // The frame's rows lie scattered through the 2F x 3 array, so they are gathered into the 2
        // x 3 layout that a one-frame projection reads.
        double own[6];
        for (int c = 0; c < 3; ++c) {
            own[2 * c] = candidateRows[f + 2 * frames * c];
            own[2 * c + 1] = candidateRows[frames + f + 2 * frames * c];
        }
        projectShapes(own, shapes + 3 * points * f, P, 1, candidatePredicted + 2 * points * f);
        work->candidateCosts[f] = frameCost(W, candidatePredicted, points, f);
    }

    for (size_t f = 0; f < frames; ++f) {
        // Strict decrease means no frame's cost rises; a tie or a NaN cost keeps the old rotation.
        // Q, cameraRows and predicted change together so that they still describe the same cameras
        // on return.
        if (!(work->candidateCosts[f] < work->currentCosts[f])) continue;
        for (int c = 0; c < 4; ++c) Q[4 * f + c] = candidates[4 * f + c];
        for (int c = 0; c < 3; ++c) {
            cameraRows[f + 2 * frames * c] = candidateRows[f + 2 * frames * c];
            cameraRows[frames + f + 2 * frames * c] = candidateRows[frames + f + 2 * frames * c];
        }
        for (size_t k = 2 * points * f; k < 2 * points * (f + 1); ++k) predicted[k] = candidatePredicted[k];
    }
    return ownDescents;
}
