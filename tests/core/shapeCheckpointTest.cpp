// The shapes rule's checks read the last check's shapes in camera
// coordinates where the checkpoint keeps them: every change they measure
// must be the bits a checkpoint that forms both states' shapes afresh
// measures, across changes of the rows counted, of the mode count and a
// clear and re-seed; beyond the budget nothing is kept, unless an idle array
// is lent for them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "reconstructShape/core/fit/fitState.h"
#include "reconstructShape/core/fit/stage.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// A state at `modes` modes (of K): every basis value, coefficient and
// quaternion entry of `from` (or of nothing) moved by up to `step`.
PathState movedState(const PathState* from, int32_t P, int32_t F, int32_t K, int32_t modes, double step,
                     std::mt19937_64* random)
{
    PathState state;
    EXPECT_TRUE(allocatePathState(P, F, K, &state));
    if (from) {
        state.Q = from->Q;
        state.basis = from->basis;
        state.coeffMeans = from->coeffMeans;
    }
    std::uniform_real_distribution<double> move(-step, step);
    for (double& q : state.Q) q += move(*random);
    for (double& b : state.basis) b += move(*random);
    for (double& z : state.coeffMeans) z += move(*random);
    cameraRowsFromQuaternions(state.Q.data(), F, state.cameraRows.data());
    state.modes = modes;
    return state;
}

// The change checkShapes measures from `from` to `to` on a checkpoint that
// has seen nothing else.
double freshChange(const PathState& from, const PathState& to, int32_t P, int32_t F, int32_t K, int32_t rows)
{
    ShapeCheckpoint checkpoint;
    EXPECT_TRUE(allocateShapeCheckpoint(P, F, K, &checkpoint));
    checkShapes(from, P, F, 3, &checkpoint);
    checkShapes(to, P, F, rows, &checkpoint);
    return checkpoint.lastChange;
}

}  // namespace

TEST(ShapeCheckpoint, KeptShapesMeasureTheChangesOfShapesFormedAfresh)
{
    const struct {
        int32_t P, F, K;
        bool kept;  // within shapeKeepBudget
        bool lent;  // an idle array lent for the shapes
    } cases[] = {
        {7, 13, 3, true, false},
        {41, 60, 5, true, false},
        {41, 60, 5, true, true},     // its own array is kept, the lent one unused
        {700, 500, 2, false, false},  // 3PF = 1050000 values
        {700, 500, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "P " << c.P << " F " << c.F << " K " << c.K << " lent " << c.lent);
        const size_t values = 3 * size_t(c.P) * size_t(c.F);
        ASSERT_EQ(values <= shapeKeepBudget, c.kept);
        std::mt19937_64 random(42);
        ShapeCheckpoint checkpoint;
        ASSERT_TRUE(allocateShapeCheckpoint(c.P, c.F, c.K, &checkpoint));
        EXPECT_EQ(checkpoint.ownShapes.size(), c.kept ? values : 0);
        std::vector<double> idle(c.lent ? values : 0, -1.0);
        if (c.lent) lendCameraShapes(&checkpoint, idle.data());
        EXPECT_EQ(checkpoint.cameraShapes, c.kept ? checkpoint.ownShapes.data() : c.lent ? idle.data() : nullptr);
        // Each step: the state's mode count, the rows counted, whether the
        // checkpoint is cleared and re-seeded with an unrelated state first.
        const struct {
            int32_t modes, rows;
            bool reseed;
        } steps[] = {
            {c.K, 3, false}, {c.K, 3, false}, {c.K, 2, false}, {c.K, 3, false}, {c.K - 1, 3, false},
            {c.K - 1, 2, false}, {c.K - 1, 3, true}, {c.K - 1, 3, false}, {c.K, 3, true}, {c.K, 2, false},
        };
        PathState previous = movedState(nullptr, c.P, c.F, c.K, c.K, 1.0, &random);
        checkShapes(previous, c.P, c.F, 3, &checkpoint);
        for (size_t s = 0; s < sizeof(steps) / sizeof(steps[0]); ++s) {
            SCOPED_TRACE(testing::Message() << "step " << s);
            if (steps[s].reseed) {
                previous = movedState(&previous, c.P, c.F, c.K, steps[s].modes, 0.5, &random);
                clearShapeCheckpoint(&checkpoint);
                checkShapes(previous, c.P, c.F, 3, &checkpoint);
            }
            PathState next = movedState(&previous, c.P, c.F, c.K, steps[s].modes, 1e-3, &random);
            checkShapes(next, c.P, c.F, steps[s].rows, &checkpoint);
            const double expected = freshChange(previous, next, c.P, c.F, c.K, steps[s].rows);
            EXPECT_GT(expected, 0);
            EXPECT_EQ(checkpoint.lastChange, expected);
            previous = next;
        }
        // Returned, the lent array is no longer written, and nothing beyond
        // the budget is kept.
        const std::vector<double> before = idle;
        returnCameraShapes(&checkpoint);
        EXPECT_EQ(checkpoint.cameraShapes != nullptr, c.kept);
        PathState next = movedState(&previous, c.P, c.F, c.K, c.K, 1e-3, &random);
        checkShapes(next, c.P, c.F, 3, &checkpoint);
        EXPECT_EQ(checkpoint.lastChange, freshChange(previous, next, c.P, c.F, c.K, 3));
        EXPECT_EQ(idle, before);
    }
}
