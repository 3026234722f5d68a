// reconstruct(): the refused inputs with their identifiers and messages, the
// working units (a power-of-two change of W's units scales the shapes
// exactly), repeatability, the kept path's name, the final line, the
// observer's stop and running out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "reconstructShape/core/reconstruction.h"
#include "tests/core/failingAllocations.h"

namespace {

// Marks an unobserved coordinate in W. NaN compares unequal to itself, so a NaN that leaks into a
// result also fails the EXPECT_EQ checks below.
const double missingValue = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A rigid object of P points turning about a tilted axis in front of the
// camera, F frames, with a translation per frame and a slight deformation.
struct Tracks {
    // The coordinates are stored one after another, then the points, then the frames. With P = 10,
    // at(1, 4, 6) is W[1 + 2 * (4 + 10 * 6)] = W[129]. The size_t casts make the products 64-bit
    // on the usual 64-bit platforms before they can outgrow int32_t.
    int32_t P = 0, F = 0;
    std::vector<double> W;  // 2 x P x F
    double& at(int r, int32_t p, int32_t f) { return W[r + 2 * (size_t(p) + size_t(P) * f)]; }
};

// The points come from closed formulas rather than a random generator, so equal arguments give
// equal tracks in each test. The view is orthographic: the depth zr enters the image only through
// the tilt, and there is no division by it.
Tracks turningObject(int32_t P = 10, int32_t F = 8)
{
    Tracks t;
    t.P = P;
    t.F = F;
    t.W.resize(2 * size_t(P) * F);
    for (int32_t f = 0; f < F; ++f) {
        // Angles are in radians: with the default 8 frames the object turns from 0 to 1.4, about
        // 80 degrees. Frame 0 has neither turn nor bend, as both a and sin(0.5 * f) are zero
        // there.
        const double a = 0.2 * f;
        const double tilt = 0.3;
        for (int32_t p = 0; p < P; ++p) {
            const double x = std::sin(1.7 * p + 0.3), y = std::cos(2.3 * p), z = std::sin(0.9 * p * p);
            // The deformation shifts depth in proportion to x, by at most 0.05 against coordinates
            // of size up to 1, so a rigid start fits nearly but not exactly.
            const double bend = 0.05 * std::sin(0.5 * f) * x;
            // Turn about y by a, then tilt about x.
            const double xr = std::cos(a) * x + std::sin(a) * (z + bend);
            const double zr = -std::sin(a) * x + std::cos(a) * (z + bend);
            // The tilt lets depth reach the second image row. With a tilt of 0 that row would be y
            // in all frames, whatever the turn.
            const double yr = std::cos(tilt) * y - std::sin(tilt) * zr;
            t.at(0, p, f) = 40 * xr + 3.0 * f;
            t.at(1, p, f) = 40 * yr - 1.5 * f;
        }
    }
    return t;
}

// Gathers what one call leaves behind: its return status, both output structures and the text sent
// to the observer. iterationCalls stays 0 unless a test installs its own iteration callback, since
// run() sets none.
struct Outcome {
    ReconstructionStatus status = ReconstructionStatus::failed;
    ReconstructionResult result;
    ReconstructionError error;
    std::string printed;
    int iterationCalls = 0;
};

// Print callback: the context must point to the Outcome of the running call. Text is appended, so
// output arriving in several pieces is joined in order.
void collectText(void* context, const char* text) { static_cast<Outcome*>(context)->printed += text; }

// Makes one call of reconstruct() on the tracks and returns what came of it. The input holds bare
// pointers into t and quaternions, which the caller keeps alive during the call. K is a double so
// that the tests can pass 1.5, NaN or Inf.
Outcome run(const Tracks& t, double K, ReconstructionOptions options = ReconstructionOptions(),
            const std::vector<double>* quaternions = nullptr, int32_t qRows = 4, int32_t qColumns = -1)
{
    Outcome out;
    ReconstructionInput input;
    input.W = t.W.data();
    input.P = t.P;
    input.F = t.F;
    input.K = K;
    // Without quaternions the input keeps its defaults, and qRows and qColumns are ignored. A
    // column count of -1 does not by itself lead to a refusal: NamesThePathAndTheStart passes it
    // with good quaternions and expects them to be used.
    if (quaternions) {
        input.quaternions = quaternions->data();
        input.quaternionRows = qRows;
        input.quaternionColumns = qColumns;
    }
    ReconstructionObserver observer;
    // The observer points at the local Outcome, which is sound because it is used while the call
    // runs, before the Outcome is returned.
    observer.context = &out;
    observer.print = collectText;
    out.status = reconstruct(input, options, observer, &out.result, &out.error);
    return out;
}

// Base options for the tests, which then change single fields. The tolerance, the path choice and
// the object frame keep their defaults, so a test that depends on one of these sets it itself.
ReconstructionOptions quick()
{
    ReconstructionOptions options;
    options.maxIterations = 30;
    options.display = DisplayLevel::off;
    options.search = false;  // the mechanics, without the search's extra paths
    return options;
}

// One quaternion of four values per frame with the scalar part first, so (1, 0, 0, 0) is no
// rotation. The scalar of frame index 3 is at q[12].
std::vector<double> identityQuaternions(int32_t F)
{
    std::vector<double> q(4 * size_t(F), 0.0);
    for (int32_t f = 0; f < F; ++f) q[4 * size_t(f)] = 1.0;
    return q;
}

// One input that must be refused, with the error it must give. The tracks are held as a function,
// so they are built when the case runs and not when the table is made.
struct RefusedCase {
    const char* name;
    std::function<Tracks()> tracks;
    double K;
    std::vector<double> quaternions;  // empty: none given
    int32_t qRows, qColumns;
    const char* identifier;
    const char* message;  // a part of the message
};

// Builds the table of bad inputs. Apart from the cases about the order of the checks, the rest of
// an input is kept good so that the expected error has a single cause.
std::vector<RefusedCase> refusedCases()
{
    std::vector<double> none;
    std::vector<double> q = identityQuaternions(8);
    std::vector<double> zeroColumn = q;
    // Entry 12 is the one non-zero value of the fourth quaternion, so that column becomes all zero
    // and has no direction to normalize.
    zeroColumn[4 * 3] = 0;
    std::vector<double> infinite = q;
    // Entry 22 is the third component of the sixth quaternion: a bad value must be found away from
    // the scalar part and the first column too.
    infinite[4 * 5 + 2] = inf;
    std::vector<double> notANumber = q;
    notANumber[1] = missingValue;
    // All points of frame f lie at (2 + f, -f). The tracks move from frame to frame, but this is
    // translation alone and leaves no spread within a frame.
    const auto coincident = [] {
        Tracks t = turningObject();
        for (int32_t f = 0; f < t.F; ++f)
            for (int32_t p = 0; p < t.P; ++p) {
                t.at(0, p, f) = 2.0 + f;
                t.at(1, p, f) = -1.0 * f;
            }
        return t;
    };
    // Within a frame both coordinates are linear in the same s, so the points lie on a line of
    // slope f + 1, which differs between frames. At size 1e154 squares of the larger coordinates
    // pass the double range of about 1.8e308; at 1e-154 they fall near 1e-308, below the smallest
    // normal double. The verdict must not change with either.
    const auto collinear = [](double size) {
        // The size is captured by value because the returned function is called long after
        // collinear() has ended.
        return [size] {
            Tracks t = turningObject();
            for (int32_t f = 0; f < t.F; ++f)
                for (int32_t p = 0; p < t.P; ++p) {
                    const double s = std::sin(1.3 * p + f);
                    t.at(0, p, f) = size * (s + 0.1 * f);
                    t.at(1, p, f) = size * ((f + 1) * s - 0.2);
                }
            return t;
        };
    };
    const char* degenerateId = "reconstructShape:degenerate";
    const char* lineText = "The tracks determine no camera rotation: every frame's points lie on one line.";
    // The message names the expected 4 x 8 size, so the quaternion cases all use the default
    // tracks of 8 frames.
    const char* quaternionText = "Quaternions must be a 4 x F = 4 x 8 array of finite, non-zero quaternions.";
    // The messages count frames and points from 1 while the code counts from 0: frame index 2 is
    // reported as "Frame 3". The mode limits can be checked by hand: 10 points in 8 frames give
    // min(16, 9) = 9 and so K at most 3, and 12 points in 2 frames give min(4, 11) = 4 and so K at
    // most 1.
    return {
        {"three points", [] { return turningObject(3, 8); }, 0, none, 4, -1, "reconstructShape:invalidShape",
         "W must hold at least 4 points; it holds 3."},
        {"one frame", [] { return turningObject(10, 1); }, 0, none, 4, -1, "reconstructShape:invalidShape",
         "W must hold at least 2 frames; it holds 1."},
        {"Inf", [] { Tracks t = turningObject(); t.at(1, 4, 6) = -inf; return t; }, 0, none, 4, -1,
         "reconstructShape:invalidInput", "W must hold finite values, or NaN for a missing point; it holds Inf."},
        {"Inf before the sizes", [] { Tracks t = turningObject(3, 1); t.at(0, 0, 0) = inf; return t; }, 0, none, 4,
         -1, "reconstructShape:invalidInput", "it holds Inf."},
        {"K = -1", [] { return turningObject(); }, -1, none, 4, -1, "reconstructShape:invalidInput",
         "K must be a non-negative integer."},
        {"K = 1.5", [] { return turningObject(); }, 1.5, none, 4, -1, "reconstructShape:invalidInput",
         "K must be a non-negative integer."},
        {"K = NaN", [] { return turningObject(); }, missingValue, none, 4, -1, "reconstructShape:invalidInput",
         "K must be a non-negative integer."},
        {"K = Inf", [] { return turningObject(); }, inf, none, 4, -1, "reconstructShape:invalidInput",
         "K must be a non-negative integer."},
        {"too many modes", [] { return turningObject(); }, 4, none, 4, -1, "reconstructShape:tooManyModes",
         "K = 4 modes cannot be determined from 10 points in 8 frames: 3K may be at most min(2F, P - 1) = 9, so K "
         "at most 3."},
        {"too many modes for the frames", [] { return turningObject(12, 2); }, 2, none, 4, -1,
         "reconstructShape:tooManyModes", "from 12 points in 2 frames: 3K may be at most min(2F, P - 1) = 4, so K at most 1."},
        {"far too many modes", [] { return turningObject(); }, 1e20, none, 4, -1, "reconstructShape:tooManyModes",
         "K = 1e+20 modes cannot"},
        {"a frame with one point seen",
         [] {
             // Points 1 to 9 lose one coordinate each in frame index 2, y for odd p and x for even
             // p. Half a point does not count as observed, which leaves point 0 alone.
             Tracks t = turningObject();
             for (int32_t p = 1; p < t.P; ++p) t.at(p % 2, p, 2) = missingValue;
             return t;
         },
         0, none, 4, -1, "reconstructShape:underdetermined",
         "Frame 3 has 1 observed points; every frame needs at least 2 (1 such frames). Remove those frames from W."},
        {"frames are checked before points",
         [] {
             // Point 0 is missing in all frames, which would be an error by itself, yet the empty
             // frames must be the ones reported. Of frame indices 4 and 6 the first is named and
             // both are counted.
             Tracks t = turningObject();
             for (int32_t f = 0; f < t.F; ++f) t.at(0, 0, f) = missingValue;
             for (int32_t p = 0; p < t.P; ++p) { t.at(0, p, 4) = missingValue; t.at(1, p, 6) = missingValue; }
             return t;
         },
         0, none, 4, -1, "reconstructShape:underdetermined", "Frame 5 has 0 observed points; every frame needs at least 2 (2 such frames)."},
        {"a point seen once",
         [] {
             // Point index 5 is left with frame 0 alone and point index 8 with no frame. The first
             // such point is named, not the one seen least. Each frame still has at least 8
             // observed points, so the frame check passes.
             Tracks t = turningObject();
             for (int32_t f = 1; f < t.F; ++f) t.at(1, 5, f) = missingValue;
             for (int32_t f = 0; f < t.F; ++f) t.at(0, 8, f) = missingValue;
             return t;
         },
         0, none, 4, -1, "reconstructShape:underdetermined",
         "Point 6 is observed in 1 frames; every point needs at least 2 (2 such points). Remove those points from W."},
        {"all points coincident", coincident, 0, none, 4, -1, degenerateId,
         "W shows no spread: in every frame all points coincide, so no shape can be reconstructed."},
        {"all frames collinear", collinear(1.0), 0, none, 4, -1, degenerateId, lineText},
        {"all frames collinear, huge", collinear(1e154), 0, none, 4, -1, degenerateId, lineText},
        {"all frames collinear, tiny", collinear(1e-154), 0, none, 4, -1, degenerateId, lineText},
        // The other frames span planes only at 1e-290 of the first frame's
        // line: to the factorization, which sees all frames at once, they
        // are points, and no frame gives a camera.
        {"frames spanning far below the tracks' spread",
         [] {
             // Frame 0 puts the points on the line y = 2x with x from 0 to 9. The scaled
             // coordinates of the other frames are so small that their squares underflow to zero.
             Tracks t = turningObject();
             for (int32_t p = 0; p < t.P; ++p) {
                 t.at(0, p, 0) = p;
                 t.at(1, p, 0) = 2.0 * p;
                 for (int32_t f = 1; f < t.F; ++f)
                     for (int32_t c = 0; c < 2; ++c) t.at(c, p, f) *= 1e-290;
             }
             // A single missing point is added, so the same verdict is required of tracks with a
             // gap.
             t.at(1, 3, 5) = missingValue;
             return t;
         },
         0, none, 4, -1, degenerateId, lineText},
        {"quaternions for too few frames", [] { return turningObject(); }, 0, std::vector<double>(q.begin(), q.end() - 4),
         4, 7, "reconstructShape:invalidInput", quaternionText},
        {"quaternions of three rows", [] { return turningObject(); }, 0, std::vector<double>(q.begin(), q.begin() + 24),
         3, 8, "reconstructShape:invalidInput", quaternionText},
        {"a zero quaternion", [] { return turningObject(); }, 0, zeroColumn, 4, 8, "reconstructShape:invalidInput",
         quaternionText},
        {"an infinite quaternion", [] { return turningObject(); }, 0, infinite, 4, -1, "reconstructShape:invalidInput",
         quaternionText},
        {"quaternions of more dimensions", [] { return turningObject(); }, 0, q, -1, 8,
         "reconstructShape:invalidInput", quaternionText},
        {"a NaN quaternion", [] { return turningObject(); }, 0, notANumber, 4, 8, "reconstructShape:invalidInput",
         quaternionText},
    };
}

}  // namespace

// Runs the table and checks that a refusal is complete: the status, the exact identifier, the
// message, no shapes and no printed text.
TEST(Reconstruct, RefusesBadInputWithTheToolboxMessages)
{
    for (const RefusedCase& c : refusedCases()) {
        SCOPED_TRACE(c.name);
        const Tracks t = c.tracks();
        // An empty vector becomes a null pointer, that is, no quaternions given. An array that is
        // given but has no columns is a different input, tried in NamesThePathAndTheStart.
        const Outcome out = run(t, c.K, quick(), c.quaternions.empty() ? nullptr : &c.quaternions, c.qRows, c.qColumns);
        EXPECT_EQ(out.status, ReconstructionStatus::failed);
        EXPECT_EQ(out.error.identifier, c.identifier);
        // The message is searched for the expected part, so a case may quote just the words that
        // matter, such as "it holds Inf."
        EXPECT_NE(out.error.message.find(c.message), std::string::npos) << out.error.message;
        EXPECT_TRUE(out.result.shapes.empty());
        EXPECT_TRUE(out.printed.empty());
    }
}

// Changes one option at a time on tracks that are otherwise accepted, and compares the full
// message. The limits are tight: other tests run with maxIterations = 0 and tolerance = 0 and must
// succeed.
TEST(Reconstruct, RefusesBadOptions)
{
    const Tracks t = turningObject();
    // The changes are functions because the options differ in type. The cast to ObjectFrame makes
    // a value outside the three names in the message.
    const struct {
        std::function<void(ReconstructionOptions&)> change;
        const char* message;
    } cases[] = {
        {[](ReconstructionOptions& o) { o.maxIterations = -1; }, "MaxIterations must be a whole number of at least 0."},
        {[](ReconstructionOptions& o) { o.tolerance = missingValue; }, "Tolerance must be a non-negative finite number."},
        {[](ReconstructionOptions& o) { o.tolerance = -1e-3; }, "Tolerance must be a non-negative finite number."},
        {[](ReconstructionOptions& o) { o.starts = 0; }, "Starts must be a whole number of at least 1."},
        {[](ReconstructionOptions& o) { o.seed = 0.5; }, "Seed must be a whole number of at least 0."},
        {[](ReconstructionOptions& o) { o.seed = inf; }, "Seed must be a whole number of at least 0."},
        {[](ReconstructionOptions& o) { o.objectFrame = static_cast<ObjectFrame>(3); },
         "ObjectFrame must be one of: steadyCamera, leastDeformation, model."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Fresh options for each case, so that one bad value does not carry over and hide the next
        // message.
        ReconstructionOptions options = quick();
        c.change(options);
        const Outcome out = run(t, 0, options);
        EXPECT_EQ(out.status, ReconstructionStatus::failed);
        EXPECT_EQ(out.error.identifier, "reconstructShape:invalidInput");
        EXPECT_EQ(out.error.message, c.message);
    }
}

// One frame whose points span a plane is enough to go on, wherever it is.
TEST(Reconstruct, OneFrameSpanningAPlaneIsEnough)
{
    // The first, an inner and the last of the 8 frames, so that a search for a usable frame which
    // skips either end would fail.
    for (const int32_t planar : {0, 5, 7}) {
        SCOPED_TRACE(planar);
        Tracks t = turningObject();
        for (int32_t f = 0; f < t.F; ++f) {
            if (f == planar) continue;
            // Makes y a linear function of x, which puts the whole frame on a line. If the planar
            // frame were flattened too, the input would be refused like the collinear cases above.
            for (int32_t p = 0; p < t.P; ++p) t.at(1, p, f) = 0.5 * t.at(0, p, f) + f;
        }
        const Outcome out = run(t, 0, quick());
        EXPECT_EQ(out.status, ReconstructionStatus::ok) << out.error.message;
    }
}

// Given rotations that explain a motionless object exactly leave the start
// no residual at all (two frames: their mean is exact); the modes' first
// posterior must still be finite, with the depth reported as undetermined
// rather than returned as NaN.
TEST(Reconstruct, AnExactStartGivesFiniteShapes)
{
    // With 8 points in 2 frames, 3K may be at most min(4, 7) = 4, so the K = 1 used below is the
    // largest allowed.
    Tracks t = turningObject(8, 2);
    for (int32_t f = 1; f < t.F; ++f)
        for (int32_t p = 0; p < t.P; ++p)
            for (int r = 0; r < 2; ++r) t.at(r, p, f) = t.at(r, p, 0);
    const std::vector<double> q = identityQuaternions(t.F);
    // Zero iterations shows what the start itself returns; five shows that the updates built on it
    // stay finite too.
    for (const int32_t iterations : {0, 5}) {
        SCOPED_TRACE(iterations);
        ReconstructionOptions options = quick();
        options.maxIterations = iterations;
        const Outcome out = run(t, 1, options, &q);
        ASSERT_EQ(out.status, ReconstructionStatus::ok) << out.error.message;
        // ASSERT ends the test at the first bad value instead of reporting every entry of the
        // array.
        for (const double v : out.result.shapes) ASSERT_TRUE(std::isfinite(v));
        for (const double v : out.result.coefficients) ASSERT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(out.result.noiseVariance));
        const bool weak = std::any_of(out.result.warnings.begin(), out.result.warnings.end(),
                                      [](const ReconstructionWarning& w) { return w.identifier == "reconstructShape:weakMotion"; });
        EXPECT_TRUE(weak);
    }
}

// A camera that never moves, before an object that deforms in two ways
// (one of them in depth): nothing shows depth. The call warns, and the shapes
// come back flat in each camera's view, with what every camera sees
// unchanged from the depth as estimated.
TEST(Reconstruct, ACameraThatNeverMovesGivesFlatShapesWithTheWarning)
{
    Tracks t;
    t.P = 12;
    t.F = 30;
    t.W.resize(2 * size_t(t.P) * t.F);
    for (int32_t f = 0; f < t.F; ++f)
        for (int32_t p = 0; p < t.P; ++p) {
            const double x = std::sin(1.7 * p + 0.3), y = std::cos(2.3 * p), z = std::sin(0.9 * p * p);
            // Two weights that vary differently over time give two independent deformations,
            // matching the K = 2 of the calls below. The 2.0 * f added to the second row is a pure
            // shift of the image and says nothing about depth.
            const double a = 0.4 * std::sin(0.3 * f), b = 0.3 * std::cos(0.45 * f);
            t.at(0, p, f) = 40 * (x + a * z + b * y * y);
            t.at(1, p, f) = 40 * (y + a * x * z) + 2.0 * f;
        }
    // Nothing fixes the depth, which runs off along the trade of depth for
    // turn: the call warns that its depth is not to be trusted, whether as
    // undetermined or as implausibly deep.
    const auto depthWarning = [](const ReconstructionResult& r) {
        return std::any_of(r.warnings.begin(), r.warnings.end(), [](const ReconstructionWarning& w) {
            return w.identifier == "reconstructShape:weakMotion" || w.identifier == "reconstructShape:implausibleDepth";
        });
    };
    ReconstructionOptions options = quick();
    options.maxIterations = 200;
    options.tolerance = 0;  // both calls take the same 200 steps
    options.objectFrame = ObjectFrame::model;  // both results in the cameras the iteration left
    const Outcome flat = run(t, 2, options);
    // The second call differs in this option alone, so any difference between the two shapes comes
    // from the flattening.
    options.zeroUndeterminedDepth = false;
    const Outcome estimated = run(t, 2, options);
    ASSERT_EQ(flat.status, ReconstructionStatus::ok) << flat.error.message;
    ASSERT_EQ(estimated.status, ReconstructionStatus::ok) << estimated.error.message;
    EXPECT_LT(flat.result.depthDetermination, 0.01);
    EXPECT_TRUE(depthWarning(flat.result));
    EXPECT_TRUE(depthWarning(estimated.result));
    // With a tolerance of 0 the iteration is expected to use up its 200 steps rather than to
    // report convergence.
    EXPECT_FALSE(flat.result.converged);
    // Flattening must leave the cameras alone, bit for bit. The loop below relies on this when it
    // views both shapes through the rotation built from the flat result.
    EXPECT_EQ(flat.result.quaternions, estimated.result.quaternions);
    double depth = 0, scale = 0, estimatedDepth = 0;
    for (int32_t f = 0; f < t.F; ++f) {
        const double* q = flat.result.quaternions.data() + 4 * size_t(f);
        // Dividing by the length makes R a proper rotation even if a returned quaternion is not
        // exactly of unit length.
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const double w = q[0] / n, i = q[1] / n, j = q[2] / n, k = q[3] / n;
        // Rows of the camera's rotation, the third its viewing direction.
        const double R[3][3] = {{1 - 2 * (j * j + k * k), 2 * (i * j - w * k), 2 * (i * k + w * j)},
                                {2 * (i * j + w * k), 1 - 2 * (i * i + k * k), 2 * (j * k - w * i)},
                                {2 * (i * k - w * j), 2 * (j * k + w * i), 1 - 2 * (i * i + j * j)}};
        for (int32_t p = 0; p < t.P; ++p) {
            // Shapes are stored as 3 x P x F. With P = 12, point 5 of frame 2 starts at 3 * (12 *
            // 2 + 5) = 87.
            const double* x = flat.result.shapes.data() + 3 * (size_t(t.P) * f + p);
            const double* e = estimated.result.shapes.data() + 3 * (size_t(t.P) * f + p);
            for (int r = 0; r < 3; ++r) {
                const double seen = R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2];
                const double seenEstimated = R[r][0] * e[0] + R[r][1] * e[1] + R[r][2] * e[2];
                // Rows 0 and 1 are what the camera sees and must agree between the two results,
                // within 1e-9 of the 40 units by which the tracks were scaled. Row 2 is depth,
                // where the largest magnitudes are kept for the checks after the loop.
                if (r < 2) {
                    EXPECT_NEAR(seen, seenEstimated, 1e-9 * 40);
                    scale = std::max(scale, std::fabs(seen));
                } else {
                    depth = std::max(depth, std::fabs(seen));
                    estimatedDepth = std::max(estimatedDepth, std::fabs(seenEstimated));
                }
            }
        }
    }
    // The flat depth may differ from zero by rounding alone, measured against the largest visible
    // coordinate. The second check makes the first one meaningful: the estimate had real depth to
    // remove.
    EXPECT_LT(depth, 1e-12 * scale);
    EXPECT_GT(estimatedDepth, 1e-3 * scale);
}

// The core works in units of a power of two near W's largest coordinate, so
// W times a power of two must give the same fit, every length scaled
// exactly; at 2^600 and 2^-560 squares of W's own values would overflow or
// underflow.
TEST(Reconstruct, PowerOfTwoUnitsScaleTheResultExactly)
{
    Tracks small = turningObject();
    small.at(0, 2, 3) = missingValue;  // one coordinate missing: the point is missing
    small.at(0, 7, 5) = missingValue;
    small.at(1, 7, 5) = missingValue;
    const Outcome a = run(small, 2, quick());
    ASSERT_EQ(a.status, ReconstructionStatus::ok);
    EXPECT_EQ(a.result.missing, 2);
    // Compares without a tolerance. Multiplying by a power of two changes a double's exponent and
    // not its digits, as long as the result neither overflows nor becomes subnormal. The size
    // check comes first so that y[i] stays in range.
    const auto expectScaled = [](const std::vector<double>& x, const std::vector<double>& y, double s,
                                 const char* what) {
        ASSERT_EQ(x.size(), y.size()) << what;
        for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i] * s, y[i]) << what << " " << i;
    };
    for (const int exponent : {40, 600, -560}) {
        SCOPED_TRACE(exponent);
        Tracks large = small;
        const double factor = std::ldexp(1.0, exponent);
        // NaN times the factor is still NaN, so the scaled tracks miss the same points.
        for (double& w : large.W) w *= factor;
        const Outcome b = run(large, 2, quick());
        ASSERT_EQ(b.status, ReconstructionStatus::ok);
        EXPECT_EQ(b.result.missing, 2);
        expectScaled(a.result.shapes, b.result.shapes, factor, "shapes");
        expectScaled(a.result.basis, b.result.basis, factor, "basis");
        expectScaled(a.result.translations, b.result.translations, factor, "translations");
        // Rotations and coefficients carry no unit of length, so their factor is 1. The lengths
        // are held by the shapes, the basis and the translations.
        expectScaled(a.result.quaternions, b.result.quaternions, 1.0, "quaternions");
        expectScaled(a.result.coefficients, b.result.coefficients, 1.0, "coefficients");
        // A variance is in squared units, hence the factor twice. At 2^600 the product passes the
        // double range unless the variance is below 2^-176, and both sides must then be Inf; at
        // 2^-560 a variance of ordinary size underflows to zero on both sides.
        EXPECT_EQ(a.result.noiseVariance * factor * factor, b.result.noiseVariance);
        EXPECT_EQ(a.result.temporalCoefficient, b.result.temporalCoefficient);
        EXPECT_EQ(a.result.iterations, b.result.iterations);
        EXPECT_EQ(a.result.path, b.result.path);
        ASSERT_EQ(a.result.history.size(), b.result.history.size());
        // The history holds six values per iteration. The first two are lengths and scale with W;
        // the other four are not compared here.
        for (size_t row = 0; row < a.result.history.size() / 6; ++row) {
            EXPECT_EQ(a.result.history[6 * row] * factor, b.result.history[6 * row]) << row;
            EXPECT_EQ(a.result.history[6 * row + 1] * factor, b.result.history[6 * row + 1]) << row;
        }
    }
}

// Repeats a call with a missing point among the tracks. A dependence on uninitialized memory,
// addresses or leftover state could show up as a difference in the last bits.
TEST(Reconstruct, IdenticalCallsGiveIdenticalBits)
{
    Tracks t = turningObject();
    t.at(1, 4, 2) = missingValue;
    const Outcome a = run(t, 2, quick());
    const Outcome b = run(t, 2, quick());
    ASSERT_EQ(a.status, ReconstructionStatus::ok);
    ASSERT_EQ(b.status, ReconstructionStatus::ok);
    const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        // memcmp is stricter than ==: it tells 0.0 from -0.0, and it accepts NaN when the bits
        // agree. Empty vectors are handled first because their data() may be null, which memcmp
        // does not allow even for a length of zero.
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
    };
    EXPECT_TRUE(same(a.result.shapes, b.result.shapes));
    EXPECT_TRUE(same(a.result.quaternions, b.result.quaternions));
    EXPECT_TRUE(same(a.result.basis, b.result.basis));
    EXPECT_TRUE(same(a.result.coefficients, b.result.coefficients));
    EXPECT_TRUE(same(a.result.stages, b.result.stages));
    EXPECT_EQ(std::memcmp(&a.result.noiseVariance, &b.result.noiseVariance, sizeof(double)), 0);
    ASSERT_EQ(a.result.history.size(), b.result.history.size());
    for (size_t i = 0; i < a.result.history.size(); ++i)
        if (i % 6 != 5) {  // all but the seconds
            EXPECT_EQ(a.result.history[i], b.result.history[i]) << i;
        }
}

// The direct path is the only one for K <= 1, named coarseToFine when that
// option is on (adding one mode at a time is then the same thing).
TEST(Reconstruct, NamesThePathAndTheStart)
{
    const Tracks t = turningObject();
    const std::vector<double> q = identityQuaternions(t.F);
    // A null start means that the name of the start is not checked. In the second case quaternions
    // are passed with 0 columns, which must count as none given, so the start is "rigid".
    const struct {
        double K;
        bool coarseToFine;
        bool given;
        int32_t qColumns;  // 0: an empty array, none given
        const char* path;
        const char* start;
    } cases[] = {
        {0, true, false, -1, "coarseToFine", "rigid"},
        {0, false, true, 0, "direct", "rigid"},
        {1, false, false, -1, "direct", nullptr},
        {1, true, true, -1, "coarseToFine", "given"},
        {2, false, true, 8, "direct", "given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.K);
        ReconstructionOptions options = quick();
        options.coarseToFine = c.coarseToFine;
        const Outcome out = run(t, c.K, options, c.given ? &q : nullptr, 4, c.qColumns);
        ASSERT_EQ(out.status, ReconstructionStatus::ok);
        EXPECT_EQ(out.result.path, c.path);
        if (c.start) {
            EXPECT_EQ(out.result.start, c.start);
        }
        // For 10 points and 8 frames with K = 2 this means 240 shape values, 90 basis values and
        // 16 coefficients. The basis holds one 3 x P block more than there are modes, so K = 0
        // still returns 30 values.
        EXPECT_EQ(out.result.shapes.size(), 3u * t.P * t.F);
        EXPECT_EQ(out.result.basis.size(), 3u * t.P * size_t(c.K + 1));
        EXPECT_EQ(out.result.coefficients.size(), size_t(c.K) * t.F);
        // The history has one row of six values per iteration, and the reported count must agree
        // with it.
        EXPECT_EQ(out.result.iterations, int32_t(out.result.history.size() / 6));
    }
}

// Takes the printed line apart: a head and a middle built from the result, the elapsed seconds
// between them, and an end with the final figures. The time cannot be predicted, so just its form
// is checked.
TEST(Reconstruct, PrintsOneFinalLineOrNothing)
{
    const Tracks t = turningObject();
    ReconstructionOptions options = quick();
    options.display = DisplayLevel::final;
    const Outcome shown = run(t, 1, options);
    ASSERT_EQ(shown.status, ReconstructionStatus::ok);
    const ReconstructionResult& r = shown.result;
    // Reading the last row at size() - 6 would wrap around to a huge index if the history were
    // empty.
    ASSERT_FALSE(r.history.empty());
    char expectedEnd[200];
    // The RMS is the first value of the last history row. The noise is printed as a standard
    // deviation, so the root of the variance is taken to compare.
    std::snprintf(expectedEnd, sizeof expectedEnd, "; reprojection RMS %.6g, noise std %.6g (W units)\n",
                  r.history[r.history.size() - 6], std::sqrt(r.noiseVariance));
    const std::string head = std::string("reconstructShape: ") + (r.converged ? "converged" : "not converged") +
                             " after " + std::to_string(r.iterations) + " iterations (";
    const std::string& text = shown.printed;
    // Compares the start of the text, so nothing may be printed before the final line.
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    const std::string middle = " s), " + r.start + " start, " + r.path + " path";
    const size_t at = text.find(middle);
    ASSERT_NE(at, std::string::npos) << text;
    // The text between head and middle is the time. The shortest valid form has three characters,
    // such as "0.3", with the point second from the end.
    const std::string seconds = text.substr(head.size(), at - head.size());  // %.1f
    ASSERT_GE(seconds.size(), 3u) << text;
    EXPECT_EQ(seconds[seconds.size() - 2], '.') << text;
    // The remainder must equal the expected end including its newline, so nothing may follow the
    // line either.
    EXPECT_EQ(text.substr(at + middle.size()), expectedEnd);

    options.display = DisplayLevel::off;
    EXPECT_EQ(run(t, 1, options).printed, "");
}

// One iteration is too few to converge here, so the warning must come with its count and
// tolerance. With maxIterations = 0 the caller asked for the start alone, and the same warning
// would be out of place.
TEST(Reconstruct, WarnsOfAStopBeforeTheFixedPointOnlyWhenIterationsWereAllowed)
{
    const Tracks t = turningObject();
    ReconstructionOptions options = quick();
    options.maxIterations = 1;
    const Outcome stopped = run(t, 0, options);
    ASSERT_EQ(stopped.status, ReconstructionStatus::ok);
    EXPECT_FALSE(stopped.result.converged);
    bool warned = false;
    for (const ReconstructionWarning& w : stopped.result.warnings) {
        if (w.identifier == "reconstructShape:notConverged") {
            warned = true;
            // quick() leaves the tolerance alone, so the 0.0001 in the text is the default value;
            // changing that default means changing this message.
            EXPECT_EQ(w.message,
                      "reconstructShape stopped at 1 iterations before reaching its fixed point (tolerance 0.0001).");
        }
    }
    EXPECT_TRUE(warned);

    options.maxIterations = 0;
    const Outcome none = run(t, 0, options);
    ASSERT_EQ(none.status, ReconstructionStatus::ok);
    EXPECT_EQ(none.result.iterations, 0);
    for (const ReconstructionWarning& w : none.result.warnings) EXPECT_NE(w.identifier, "reconstructShape:notConverged");
}

// Calls reconstruct() directly, because run() offers no way to set an iteration callback.
TEST(Reconstruct, StopsWhenTheObserverAsks)
{
    const Tracks t = turningObject();
    Outcome out;
    ReconstructionInput input;
    input.W = t.W.data();
    input.P = t.P;
    input.F = t.F;
    input.K = 1;
    ReconstructionObserver observer;
    observer.context = &out;
    // The lambda captures nothing and reaches its counter through context. Returning true lets the
    // iteration go on and false stops it. Iterations are numbered from 1, so the second call
    // returns false and must be the last one.
    observer.iteration = [](void* context, const IterationState& state) {
        Outcome* o = static_cast<Outcome*>(context);
        ++o->iterationCalls;
        EXPECT_EQ(state.iteration, o->iterationCalls);
        return state.iteration < 2;
    };
    const ReconstructionStatus status = reconstruct(input, quick(), observer, &out.result, &out.error);
    EXPECT_EQ(status, ReconstructionStatus::interrupted);
    EXPECT_EQ(out.iterationCalls, 2);
    // An interrupted call hands back no partial shapes, just as a refused one does.
    EXPECT_TRUE(out.result.shapes.empty());
}

// Every allocation may fail: the call then reports outOfMemory and leaves
// nothing behind, on an accepted and on a refused input alike.
TEST(Reconstruct, ReportsEveryFailedAllocation)
{
    Tracks t = turningObject();
    t.at(0, 3, 1) = missingValue;
    // Copied after the point was removed, so the collinear tracks have the same gap. Doubling a
    // NaN keeps it NaN, and y = 2x puts the remaining points of each frame on one line.
    Tracks collinear = t;
    for (int32_t f = 0; f < t.F; ++f)
        for (int32_t p = 0; p < t.P; ++p) collinear.at(1, p, f) = 2 * collinear.at(0, p, f);
    // The accepted input goes through the fit with two modes; the refused one goes through the
    // building of the error. Its expected status is failed, which differs from outOfMemory, so the
    // two outcomes cannot be mistaken for each other.
    const struct {
        const Tracks* tracks;
        double K;
        ReconstructionStatus expected;
    } cases[] = {{&t, 2, ReconstructionStatus::ok}, {&collinear, 0, ReconstructionStatus::failed}};
    for (const auto& c : cases) {
        long sites = 0;
        const auto problems = failEachAllocation(
            [&] {
                ReconstructionOptions options = quick();
                options.maxIterations = 3;
                // Brings the final line into the test, including the string that collectText grows
                // while the call is still running.
                options.display = DisplayLevel::final;
                const Outcome out = run(*c.tracks, c.K, options);
                return out.status == c.expected;
            },
            &sites);
        // Without this check an empty list of problems could also mean that no allocation was seen
        // at all.
        EXPECT_GT(sites, 0);
        // ADD_FAILURE does not end the test, so all problems are listed and the second case still
        // runs.
        for (const std::string& p : problems) ADD_FAILURE() << p;
    }
}
