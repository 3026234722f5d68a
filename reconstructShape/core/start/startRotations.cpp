#include "reconstructShape/core/start/start.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"

bool startRotations(const StartTask& task, StartResult* start)
{
    const double* tracks = task.tracks;
    const double* centred = task.centred;
    const int32_t P = task.P;
    const int32_t F = task.F;
    const StartMode mode = task.mode;
    double* Q = start->Q;
    double* cameraRows = start->cameraRows;
    double* meanShape = start->meanShape;
    StartKind* kind = &start->kind;
    double* cost = &start->cost;
    *cost = std::numeric_limits<double>::quiet_NaN();
    if (task.givenQ) {
        unitQuaternions(task.givenQ, F, Q);
        cameraRowsFromQuaternions(Q, F, cameraRows);
        *kind = StartKind::given;
        return rigidMeanShape(cameraRows, centred, P, F, meanShape, nullptr);
    }
    try {
        // Frame f's rows in rows 2f and 2f + 1 while the start is worked out.
        std::vector<double> rows(6 * size_t(F));
        const bool nonrigid = mode == StartMode::nonrigid || (mode == StartMode::automatic && task.K > 0);
        bool haveRows = false;
        if (nonrigid && task.basisShapes > 1) {
            double value = 0;
            if (!nonrigidStart(tracks, P, F, task.basisShapes, task.starts, task.seed, rows.data(), &value)) {
                return false;
            }
            bool finite = true;
            for (double r : rows) finite = finite && std::isfinite(r);
            if (finite && value < 0.5) {
                haveRows = true;
                *cost = value;
                *kind = StartKind::nonrigid;
            }
        }
        if (!haveRows) {
            *kind = StartKind::rigid;
            if (!rigidStart(tracks, P, F, rows.data())) return false;
        }
        repairRows(rows.data(), F);
        if (!resolveSigns(rows.data(), centred, P, F, meanShape)) return false;
        quaternionsFromRows(rows.data(), F, Q);
        cameraRowsFromQuaternions(Q, F, cameraRows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
