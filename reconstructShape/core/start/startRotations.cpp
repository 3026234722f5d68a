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
        const bool leading = mode == StartMode::leading;
        bool haveRows = false;
        if ((nonrigid || leading) && task.basisShapes > 1) {
            double value = 0;
            const bool ok = leading ? leadingStart(tracks, P, F, task.basisShapes, rows.data(), &value)
                                    : nonrigidStart(tracks, P, F, task.basisShapes, task.starts, task.seed,
                                                    rows.data(), &value);
            if (!ok) return false;
            bool finite = true;
            for (double r : rows) finite = finite && std::isfinite(r);
            if (finite && value < 0.5) {
                haveRows = true;
                *cost = value;
                *kind = leading ? StartKind::leading : StartKind::nonrigid;
            }
        }
        if (!haveRows) {
            *kind = StartKind::rigid;
            if (!rigidStart(tracks, P, F, rows.data())) return false;
        }
        repairRows(rows.data(), F);
        // The unit-length triple's rows share one sign over all frames (its
        // scale is 1 in every frame, in sign as well as in size, up to one
        // sign for the whole sequence); the others are known up to a sign
        // per frame.
        const bool rowsSigned = *kind == StartKind::leading;
        if (!(rowsSigned ? meanShapeUnderRows(rows.data(), centred, P, F, meanShape)
                         : resolveSigns(rows.data(), centred, P, F, meanShape))) {
            return false;
        }
        quaternionsFromRows(rows.data(), F, Q);
        cameraRowsFromQuaternions(Q, F, cameraRows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
