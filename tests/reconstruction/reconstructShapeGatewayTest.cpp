// reconstructShapeCore as reconstructShape.m calls it: the outputs are
// reconstruct()'s, in the documented shapes and field order; the core's
// errors, warnings and text pass through unchanged; the output function is
// called after every iteration and an error it reports stops the call with
// that error; every rejected argument raises its identifier; no array or
// heap block is left alive, also when any one allocation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "reconstructShape/core/reconstruction.h"
#include "tests/gatewayCases.h"

using namespace gatewayCases;

namespace {

// Marks a missing field in scalarField and serves as a refused input value. Inside this namespace
// the unqualified name finds this constant and not the C library's function nan.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Tracks of P points in F frames of a slowly turning random shape.
std::vector<double> tracksOf(int P, int F)
{
    // Column-major 2 x P x F, so entry (r, p, f) sits at r + 2(fP + p). With P = 8, the first
    // coordinate of point 3 in frame 2 is at 2 * (2 * 8 + 3) = 38. The values come from fixed
    // formulas and no random generator, so each call returns the same bits, and a direct call can
    // be compared with a gateway call exactly. No entry is NaN.
    std::vector<double> W(2 * size_t(P) * size_t(F));
    for (int f = 0; f < F; ++f) {
        // The turn is about the second axis, so only the first coordinate depends on the angle. In
        // frame 0 the angle and the bend are both 0, and the tracks are just (x, y).
        const double angle = 0.3 * f;
        for (int p = 0; p < P; ++p) {
            const double x = std::sin(1.7 * p + 0.3), y = std::cos(2.3 * p * p + 1.1), z = std::sin(0.9 * p * p + 2.0);
            // The one deformation: depth shifts in proportion to x, by a factor that changes with
            // the frame. It moves along a single direction, which is what a call with K = 1 can
            // describe.
            const double bend = 0.1 * std::sin(0.5 * f) * x;
            W[2 * (size_t(f) * P + p)] = std::cos(angle) * x + std::sin(angle) * (z + bend) + 0.01 * f;
            W[2 * (size_t(f) * P + p) + 1] = y - 0.02 * f;
        }
    }
    return W;
}

// The options struct as reconstructShape.m's parser makes it, with
// fast settings; fields replaced by name (nullptr drops the field).
struct OptionValues {
    // The numbers are doubles, as they are in the options struct; coreOptionsOf narrows the
    // whole-number ones for the direct call. Both sides of a comparison must be built from the
    // same OptionValues.
    double maxIterations = 5, tolerance = 1e-5, starts = 2, seed = 1;
    std::string display = "off", start = "auto", objectFrame = "steadyCamera", undeterminedDepth = "zero";
    bool coarseToFine = true, temporalPrior = true, acceleration = false;
    bool search = false;  // the mechanics below, without the search's extra paths
};

// Makes all fields in a fixed order, then swaps or drops the one called replace. With replace left
// empty no name matches, and the full valid struct results. A replacement passed in by goes into
// the struct, so the caller must not destroy it separately. No quaternions and no output function
// are both written as an empty 0 x 0 double; a non-zero outputFcn becomes the tag of a function
// handle.
mxArray* optionsOf(const OptionValues& v, const std::string& replace = "", mxArray* by = nullptr,
                   std::vector<double> quaternions = {}, size_t quaternionCols = 0, long outputFcn = 0)
{
    std::vector<std::string> names = {"maxIterations", "tolerance", "display", "start", "starts", "seed",
                                      "outputFcn", "quaternions", "coarseToFine", "temporalPrior", "acceleration",
                                      "objectFrame", "undeterminedDepth", "search"};
    // Paired with names by position alone: an option added to one list must be added at the same
    // place in the other.
    std::vector<mxArray*> values = {
        standin::createDouble({1, 1}, {v.maxIterations}),
        standin::createDouble({1, 1}, {v.tolerance}),
        standin::createString(v.display),
        standin::createString(v.start),
        standin::createDouble({1, 1}, {v.starts}),
        standin::createDouble({1, 1}, {v.seed}),
        outputFcn ? standin::createFunctionHandle(outputFcn) : standin::createDouble({0, 0}),
        quaternionCols ? standin::createDouble({4, quaternionCols}, quaternions) : standin::createDouble({0, 0}),
        standin::createLogical(v.coarseToFine),
        standin::createLogical(v.temporalPrior),
        standin::createLogical(v.acceleration),
        standin::createString(v.objectFrame),
        standin::createString(v.undeterminedDepth),
        standin::createLogical(v.search)};
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != replace) continue;
        // The default value was already created and will not enter the struct, so it is destroyed
        // here; otherwise it would stay alive and upset the count of live arrays.
        standin::destroyArray(values[i]);
        if (by) {
            values[i] = by;
        } else {
            // Both lists lose the same position, or every later field would get its neighbour's
            // value.
            names.erase(names.begin() + long(i));
            values.erase(values.begin() + long(i));
        }
        // Names are unique, so one match is enough. After an erase, position i already holds the
        // next field, and going on would skip it.
        break;
    }
    return standin::createStruct(names, values);
}

// The same settings as optionsOf, but as the core's own struct, so that a direct call and a
// gateway call differ only in the gateway. A new option has to be added in both functions.
ReconstructionOptions coreOptionsOf(const OptionValues& v)
{
    ReconstructionOptions o;
    o.maxIterations = int32_t(v.maxIterations);
    o.tolerance = v.tolerance;
    // A text that is not matched takes the last choice of its chain: here final, for the start
    // nonrigid, for the object frame steadyCamera. Tests that compare with the core should
    // therefore use only texts named here or those defaults.
    o.display = v.display == "off" ? DisplayLevel::off : v.display == "iter" ? DisplayLevel::iter : DisplayLevel::final;
    o.start = v.start == "auto" ? StartMode::automatic : v.start == "rigid" ? StartMode::rigid : StartMode::nonrigid;
    o.starts = int32_t(v.starts);
    o.seed = v.seed;
    o.coarseToFine = v.coarseToFine;
    o.temporalPrior = v.temporalPrior;
    o.acceleration = v.acceleration;
    o.objectFrame = v.objectFrame == "model"              ? ObjectFrame::model
                    : v.objectFrame == "leastDeformation" ? ObjectFrame::leastDeformation
                                                          : ObjectFrame::steadyCamera;
    // The core takes a flag where the options struct has a text: "zero" gives true, any other text
    // false.
    o.zeroUndeterminedDepth = v.undeterminedDepth == "zero";
    o.search = v.search;
    return o;
}

// reconstruct() called directly, its printed text collected.
struct DirectCall {
    // The result is meaningful when status is ok, the error when it is failed; the tests assert
    // the status before they read either.
    ReconstructionStatus status;
    ReconstructionResult result;
    ReconstructionError error;
    std::string printed;
};

// Gives the expected values for the gateway tests. K is a double so that a fractional or negative
// count reaches the core, which is to refuse it. The default size 4 x -1 with a null pointer
// stands for no quaternions given.
DirectCall callCore(const std::vector<double>& W, int P, int F, double K, const OptionValues& v,
                    const double* quaternions = nullptr, int32_t quaternionRows = 4, int32_t quaternionColumns = -1)
{
    DirectCall d;
    ReconstructionInput input;
    input.W = W.data();
    input.P = P;
    input.F = F;
    input.K = K;
    input.quaternions = quaternions;
    input.quaternionRows = quaternionRows;
    input.quaternionColumns = quaternionColumns;
    ReconstructionObserver observer;
    // The observer writes into d.printed only while reconstruct() runs. It is a local and ends
    // with this function, so the pointer is not used after d is returned.
    observer.context = &d.printed;
    // The lambda captures nothing, so it gets the string through context. Text is appended piece
    // by piece, in the order the core prints it.
    observer.print = [](void* context, const char* text) { *static_cast<std::string*>(context) += text; };
    d.status = reconstruct(input, coreOptionsOf(v), observer, &d.result, &d.error);
    return d;
}

// Rows of six values as an n x 6 column-major matrix, the first columns of it.
std::vector<double> rowsAsMatrix(const std::vector<double>& rows, size_t columns = 6)
{
    // For two rows, value 1 of row 1 is at 1 * 6 + 1 = 7 in the input and goes to 1 + 1 * 2 = 3 in
    // the matrix. A columns value below 6 leaves out the last ones, as for the history, whose
    // sixth column is a run time.
    const size_t n = rows.size() / 6;
    std::vector<double> m(n * columns);
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < columns; ++c) m[r + c * n] = rows[r * 6 + c];
    return m;
}

// A missing field gives NaN, which compares false with every number, so the EXPECT_EQ, EXPECT_GT
// or EXPECT_GE that reads it fails instead of dereferencing null.
double scalarField(const mxArray* info, const char* name)
{
    const mxArray* v = mxGetField(info, 0, name);
    return v ? mxGetScalar(v) : nan;
}

// A missing field gives the empty text. The buffer holds 63 characters and the terminator.
std::string textField(const mxArray* info, const char* name)
{
    char text[64] = "";
    const mxArray* v = mxGetField(info, 0, name);
    if (v) mxGetString(v, text, sizeof text);
    return text;
}

// What the test's output function does, and what it saw.
struct OutputFcnLog {
    // Counted from 1: the handler raises it before comparing with failAt, so failAt = 2 lets one
    // call succeed and a failAt of 0 never matches.
    int calls = 0;
    int failAt = 0;         // report an error at this call (0: never)
    bool trapAt = false;    // ... as an error the call itself raised, trapped
    std::vector<size_t> shapeDims;
    double lastIteration = 0, lastModes = 0, lastRms = 0;
    std::vector<double> lastShapes, lastQuaternions;
    std::vector<std::string> stateFields;
    // Grows by one entry per call, while the fields above keep only what the latest call passed.
    std::vector<size_t> printedAtCall;  // the call's text shown when each call came
};

// Plays the host's part when the gateway calls the output function through feval: prhs holds the
// handle, the shapes and the state struct. The checks are EXPECT and not ASSERT, because an ASSERT
// returns without a value and does not compile in a function that returns a pointer.
mxArray* runOutputFcn(void* context, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    auto* log = static_cast<OutputFcnLog*>(context);
    EXPECT_EQ(std::string(name), "feval");
    EXPECT_EQ(nrhs, 3);
    EXPECT_EQ(nlhs, 1);
    EXPECT_EQ(standin::functionHandleTag(prhs[0]), 42);
    ++log->calls;
    // The length is taken on entry, so it counts just the text shown before this call.
    // OutputFunctionSeesEveryIteration uses it to prove the order of line and call.
    log->printedAtCall.push_back(standin::printedLength());
    log->shapeDims = dimsOf(prhs[1]);
    // Copied, since the log is read after the gateway has returned, when the arguments of this
    // call may be gone.
    log->lastShapes = valuesOf(prhs[1]);
    const mxArray* state = prhs[2];
    log->stateFields.clear();
    for (int i = 0; i < mxGetNumberOfFields(state); ++i) log->stateFields.push_back(mxGetFieldNameByNumber(state, i));
    log->lastIteration = scalarField(state, "iteration");
    log->lastModes = scalarField(state, "modes");
    log->lastRms = scalarField(state, "rms");
    log->lastQuaternions = valuesOf(mxGetField(state, 0, "quaternions"));
    mxArray* failure = nullptr;
    if (log->calls == log->failAt) {
        // The percent sign is deliberate: the message would change if it were used as a
        // printf-style format on its way to the error, and the test expects it back exactly.
        failure = standin::createStruct({"identifier", "message"},
                                        {standin::createString("user:stop"), standin::createString("stopped at 2%")});
    }
    // A trapped error is the return value, and nothing is put into plhs. Without trapAt the call
    // itself returns null for success, and plhs[0] holds either the error struct or, when there is
    // nothing to report, an empty 0 x 0 double.
    if (log->trapAt) return failure;
    plhs[0] = failure ? failure : standin::createDouble({0, 0});
    return nullptr;
}

// Shared inputs of 8 points in 6 frames, with the heap checks of the base class around each test.
// A test that sets a call handler passes the address of its own local log.
class ReconstructGatewayTest : public HeapCheckedFixture {
protected:
    void TearDown() override
    {
        // The handler's context points to a log local to the test body, which no longer exists
        // here. Clearing it keeps a later call from writing to that log.
        standin::setCallHandler(nullptr, nullptr);
        HeapCheckedFixture::TearDown();
    }
    const int P = 8, F = 6;
    // The arguments must equal P and F, since tracks() labels the same values with those sizes.
    const std::vector<double> W = tracksOf(8, 6);
    const mxArray* tracks() { return arrays.doubles({2, size_t(P), size_t(F)}, W); }
    const mxArray* scalar(double v) { return arrays.doubles({1, 1}, {v}); }
};

// The outputs are reconstruct()'s to the bit, in their shapes, the info
// fields in their documented order; the text is the core's.
TEST_F(ReconstructGatewayTest, OutputsAreTheCoresInTheirShapesAndOrder)
{
    // K = 0 is the edge case: the basis has one block and the coefficients are an empty 0 x F
    // array. K = 1 gives the general shapes.
    for (double K : {0.0, 1.0}) {
        OptionValues v;
        v.display = "final";
        const DirectCall d = callCore(W, P, F, K, v);
        ASSERT_EQ(d.status, ReconstructionStatus::ok) << d.error.message;
        standin::CallResult r =
            standin::call(mexFunction, 2, {tracks(), scalar(K), arrays.keep(optionsOf(v))});
        ASSERT_FALSE(r.failed) << r.message;
        const size_t k = size_t(K);
        EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{3, size_t(P), size_t(F)}));
        EXPECT_TRUE(sameBits(valuesOf(r.outputs[0]), d.result.shapes));
        const mxArray* info = r.outputs[1];
        const std::vector<std::string> order = {
            "quaternions", "translations", "basis", "coefficients", "frameRotations", "cameraTurn",
            "noiseVariance", "whiteNoiseStd", "temporalCoefficient", "logLikelihood", "evaluations", "gradientSize",
            "iterations", "converged", "history", "stages", "start", "path", "startCost", "depthDetermination",
            "depthExcess", "depthStd", "shapeStd", "relativeShapeStd", "frameDepthStd", "missing", "timing"};
        // Has to stop the test on a mismatch: the loop below reads names by index, and past the
        // last field the host returns null, which cannot be compared with a std::string.
        ASSERT_EQ(mxGetNumberOfFields(info), int(order.size()));
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(mxGetFieldNameByNumber(info, int(i)), order[i]);

        struct ArrayField {
            const char* name;
            std::vector<size_t> dims;
            std::vector<double> values;
        };
        // The core stores both tables as flat rows of six values, so the number of rows is the
        // length over 6.
        const size_t iterations = d.result.history.size() / 6, stages = d.result.stages.size() / 6;
        // The host drops trailing dimensions of size 1, so for K = 0 an array of 3 x P x 1 reports
        // itself as 3 x P.
        const std::vector<size_t> basisDims =
            k == 0 ? std::vector<size_t>{3, size_t(P)} : std::vector<size_t>{3, size_t(P), k + 1};
        for (const ArrayField& a : std::vector<ArrayField>{
                 {"quaternions", {4, size_t(F)}, d.result.quaternions},
                 {"translations", {2, size_t(F)}, d.result.translations},
                 {"basis", basisDims, d.result.basis},
                 {"coefficients", {k, size_t(F)}, d.result.coefficients},
                 {"frameRotations", {3, 3, size_t(F)}, d.result.frameRotations},
                 {"shapeStd", {3, size_t(P), size_t(F)}, d.result.shapeStd},
                 {"frameDepthStd", {size_t(F), 1}, d.result.frameDepthStd},
                 {"cameraTurn", {3, 1}, std::vector<double>(d.result.cameraTurn, d.result.cameraTurn + 3)},
                 {"history", {iterations, 6}, rowsAsMatrix(d.result.history, 5)},
                 {"stages", {stages, 6}, rowsAsMatrix(d.result.stages)}}) {
            const mxArray* field = mxGetField(info, 0, a.name);
            ASSERT_NE(field, nullptr) << a.name;
            EXPECT_EQ(dimsOf(field), a.dims) << a.name;
            // The history's last column, the seconds, differs from run to run.
            std::vector<double> values = valuesOf(field);
            // Cuts off the history's seconds. The matrix is column-major, so its last column is
            // the tail: 3 iterations give 18 values, cut to the 15 of the first five columns. For
            // the other fields the lengths agree and nothing is cut; the dimensions were already
            // compared above.
            values.resize(std::min(values.size(), a.values.size()));
            EXPECT_TRUE(sameBits(values, a.values)) << a.name;
        }
        // Compared by position with the core's list below, so the two must keep the same order. A
        // failure does not tell which value differs. Counts are converted to double there, as the
        // info struct holds them.
        const std::vector<double> scalars = {
            scalarField(info, "noiseVariance"), scalarField(info, "whiteNoiseStd"), scalarField(info, "temporalCoefficient"),
            scalarField(info, "logLikelihood"), scalarField(info, "evaluations"),
            scalarField(info, "gradientSize"), scalarField(info, "iterations"),
            scalarField(info, "startCost"),
            scalarField(info, "depthDetermination"), scalarField(info, "depthExcess"),
            scalarField(info, "depthStd"), scalarField(info, "relativeShapeStd"), scalarField(info, "missing")};
        EXPECT_TRUE(sameBits(scalars, {d.result.noiseVariance, d.result.whiteNoiseStd, d.result.temporalCoefficient,
                                       d.result.logLikelihood,
                                       double(d.result.evaluations), d.result.gradientSize,
                                       double(d.result.iterations), d.result.startCost, d.result.depthDetermination,
                                       d.result.depthExcess, d.result.depthStd, d.result.relativeShapeStd,
                                       double(d.result.missing)}));
        // The class needs its own check: mxGetScalar reads 1 from a logical and from a double
        // alike, so the value test below would not notice the difference.
        EXPECT_TRUE(mxIsLogical(mxGetField(info, 0, "converged")));
        EXPECT_EQ(scalarField(info, "converged"), d.result.converged ? 1.0 : 0.0);
        EXPECT_EQ(textField(info, "start"), d.result.start);
        EXPECT_EQ(textField(info, "path"), d.result.path);
        const mxArray* timing = mxGetField(info, 0, "timing");
        ASSERT_TRUE(timing && mxIsStruct(timing));
        int field = 0;
        for (const char* name : {"start", "posterior", "basis", "rotations", "total"}) {
            EXPECT_EQ(mxGetFieldNameByNumber(timing, field++), std::string(name));
            // Times cannot be compared between runs, so only their sign is checked; a missing
            // field would be NaN and fail here too.
            EXPECT_GE(scalarField(timing, name), 0.0) << name;
        }
        // The seconds differ from run to run; everything before the time of
        // the final line is the core's.
        EXPECT_EQ(r.printed.substr(0, 20), d.printed.substr(0, 20));
        EXPECT_FALSE(r.printed.empty());
        standin::destroyOutputs(r);
    }
}

// With one output the info struct is not made; nothing is stored past the
// host's slots.
TEST_F(ReconstructGatewayTest, OneOutputMakesShapesOnly)
{
    OptionValues v;
    const mxArray* options = arrays.keep(optionsOf(v));
    // Called with no output requested, the host still has one slot, for ans. Both counts must
    // therefore give one array.
    for (int nlhs : {0, 1}) {
        standin::CallResult r = standin::call(mexFunction, nlhs, {tracks(), scalar(1), options});
        ASSERT_FALSE(r.failed) << r.message;
        // A gateway that stored the info struct without checking nlhs would write to a second slot
        // that the host did not provide.
        EXPECT_FALSE(r.wroteBeyondOutputs);
        ASSERT_EQ(r.outputs.size(), 1u);
        EXPECT_EQ(dimsOf(r.outputs[0]), (std::vector<size_t>{3, size_t(P), size_t(F)}));
        EXPECT_TRUE(r.printed.empty());
        standin::destroyOutputs(r);
        // Counted only after the outputs are destroyed, and in each round, so a leftover is tied
        // to the value of nlhs that caused it.
        EXPECT_EQ(extraArrays(), 0);
    }
}

// A refused input: the core's identifier and message, unchanged; given
// quaternions are handed over with their size, for the core to check.
TEST_F(ReconstructGatewayTest, CoreErrorsPassThroughUnchanged)
{
    OptionValues v;
    struct Case {
        const char* name;
        double K;
        std::vector<size_t> quaternionDims;  // empty: none given
        int32_t coreRows, coreColumns;       // the size the core is to see
    };
    // K = 1.5, -1 and 3 are refused for the number itself. The others use a valid K with 4 x 5
    // quaternions, a three-dimensional array, which the gateway is to report as -1 x -1, and a 4 x
    // 6 array of the right size whose values are NaN.
    for (const Case& c : {Case{"fractional K", 1.5, {}, 4, -1}, Case{"negative K", -1, {}, 4, -1},
                          Case{"too many modes", 3, {}, 4, -1},
                          Case{"quaternions of another size", 1, {4, size_t(F) - 1}, 4, F - 1},
                          Case{"quaternions of three dimensions", 1, {4, size_t(F), 2}, -1, -1},
                          Case{"non-finite quaternions", 1, {4, size_t(F)}, 4, F}}) {
        size_t count = 1;
        for (size_t d : c.quaternionDims) count *= d;
        // With no dimensions the product is 1, not 0, so the empty case is handled apart. The
        // vector then stays empty, and the direct call gets a null pointer.
        const std::vector<double> given(c.quaternionDims.empty() ? 0 : count, nan);
        const DirectCall d = callCore(W, P, F, c.K, v, given.empty() ? nullptr : given.data(), c.coreRows, c.coreColumns);
        // Without a failure from the core, the identifier and message compared below would mean
        // nothing.
        ASSERT_EQ(d.status, ReconstructionStatus::failed) << c.name;
        mxArray* options = optionsOf(v);
        if (!c.quaternionDims.empty()) mxSetField(options, 0, "quaternions", standin::createDouble(c.quaternionDims, given));
        standin::CallResult r = standin::call(mexFunction, 2, {tracks(), scalar(c.K), arrays.keep(options)});
        EXPECT_TRUE(r.failed) << c.name;
        EXPECT_EQ(r.identifier, d.error.identifier) << c.name;
        EXPECT_EQ(r.message, d.error.message) << c.name;
        for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(r.warnings.empty());
    }
}

// The core's warnings are raised in their order, after the outputs are
// made and before the final line is shown.
TEST_F(ReconstructGatewayTest, CoreWarningsAreRaisedInOrderBeforeTheFinalLine)
{
    OptionValues v;
    v.display = "final";
    // One iteration is too few to meet a tolerance of 0, so the core has a warning to give. The
    // assertion on d.result.warnings keeps the test from passing with two empty lists.
    v.maxIterations = 1;
    v.tolerance = 0;
    const DirectCall d = callCore(W, P, F, 1, v);
    ASSERT_EQ(d.status, ReconstructionStatus::ok);
    ASSERT_FALSE(d.result.warnings.empty()) << "one iteration at tolerance 0 cannot converge";
    // Only the shapes are requested, so this also shows that warnings do not depend on the info
    // output.
    standin::CallResult r = standin::call(mexFunction, 1, {tracks(), scalar(1), arrays.keep(optionsOf(v))});
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(r.warnings.size(), d.result.warnings.size());
    for (size_t i = 0; i < r.warnings.size(); ++i) {
        EXPECT_EQ(r.warnings[i].identifier, d.result.warnings[i].identifier);
        EXPECT_EQ(r.warnings[i].message, d.result.warnings[i].message);
        // At display "final" the final line is the text to expect, so a printed length of 0 at
        // each warning means that it had not been shown yet. The check after the loop shows that
        // it did come.
        EXPECT_EQ(r.warnings[i].printedBefore, 0u);
    }
    EXPECT_FALSE(r.printed.empty());
    standin::destroyOutputs(r);
}

// The output function sees every iteration, the last with the final
// iteration's count, each after that iteration's line was shown; its
// shapes and state have their documented shapes. One path: all modes at
// once from the non-rigid start alone.
TEST_F(ReconstructGatewayTest, OutputFunctionSeesEveryIteration)
{
    OutputFcnLog log;
    standin::setCallHandler(runOutputFcn, &log);
    OptionValues v;
    // Together with the nonrigid start this leaves one path, so the number of calls can be
    // compared directly with the iteration count in info.
    v.coarseToFine = false;
    v.start = "nonrigid";
    v.display = "iter";
    standin::CallResult r = standin::call(
        mexFunction, 2, {tracks(), scalar(1), arrays.keep(optionsOf(v, "", nullptr, {}, 0, 42))});
    ASSERT_FALSE(r.failed) << r.message;
    const double iterations = scalarField(r.outputs[1], "iterations");
    EXPECT_GT(iterations, 0);
    EXPECT_EQ(double(log.calls), iterations);
    EXPECT_EQ(log.lastIteration, iterations);
    // All modes are fitted at once, so the state names the full K = 1 even though there are no
    // earlier stages.
    EXPECT_EQ(log.lastModes, 1);
    EXPECT_GE(log.lastRms, 0);
    EXPECT_EQ(log.shapeDims, (std::vector<size_t>{3, size_t(P), size_t(F)}));
    EXPECT_EQ(log.lastQuaternions.size(), 4 * size_t(F));
    EXPECT_EQ(log.stateFields, (std::vector<std::string>{"iteration", "modes", "rms", "quaternions"}));
    // Strictly greater: each call must find at least one new piece of text since the call before.
    // The first call has no predecessor, so it is checked separately against 0.
    for (size_t i = 1; i < log.printedAtCall.size(); ++i)
        EXPECT_GT(log.printedAtCall[i], log.printedAtCall[i - 1]) << "call " << i + 1 << " came before its line";
    EXPECT_GT(log.printedAtCall.front(), 0u);
    standin::destroyOutputs(r);
}

// An error the output function reports, or one its call raised, stops the
// call with that error; no output, array or block is left.
TEST_F(ReconstructGatewayTest, OutputFunctionErrorStopsTheCall)
{
    // Both ways an error can arrive, as a struct in the function's output and as an error trapped
    // by the host, must look the same to the caller.
    for (bool trapped : {false, true}) {
        OutputFcnLog log;
        // The first call succeeds, which shows that an empty result lets the run go on. The limit
        // of 5 iterations leaves room for more, so a count of exactly 2 shows that no call
        // followed the error.
        log.failAt = 2;
        log.trapAt = trapped;
        standin::setCallHandler(runOutputFcn, &log);
        OptionValues v;
        standin::CallResult r = standin::call(
            mexFunction, 2, {tracks(), scalar(1), arrays.keep(optionsOf(v, "", nullptr, {}, 0, 42))});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.identifier, "user:stop") << "trapped " << trapped;
        EXPECT_EQ(r.message, "stopped at 2%");
        EXPECT_EQ(log.calls, 2);
        for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
        EXPECT_EQ(extraArrays(), 0);
    }
}

// Every allocation of a call, failed in turn, ends it with outOfMemory or
// leaves it whole; nothing is left alive either way.
TEST_F(ReconstructGatewayTest, EachFailedAllocationEndsCleanly)
{
    // With failAt left at 0 the handler reports no error, so a failed call below can be put down
    // to the allocation alone.
    OutputFcnLog log;
    standin::setCallHandler(runOutputFcn, &log);
    OptionValues v;
    // Keeps the run short, since the whole call is repeated once for each of its allocations.
    v.maxIterations = 2;
    // Built before the counter is reset, so that making the inputs is neither counted nor made to
    // fail. The same inputs serve all rounds, which keeps the sequence of allocations alike from
    // call to call.
    const std::vector<const mxArray*> in = {tracks(), scalar(1), arrays.keep(optionsOf(v, "", nullptr, {}, 0, 42))};
    standin::resetAllocations();
    standin::CallResult whole = standin::call(mexFunction, 2, in);
    ASSERT_FALSE(whole.failed) << whole.message;
    // Read right after the complete call and before anything else is done, so it covers that call.
    const long allocations = standin::allocationCount();
    standin::destroyOutputs(whole);
    // With a count of 0 the loop would not run and the test would pass without checking anything.
    ASSERT_GT(allocations, 0);
    // Allocations are numbered from 0: a count of 3 gives rounds that fail numbers 0, 1 and 2.
    // Resetting in each round starts the numbering again, so that k refers to a position within
    // this call.
    for (long k = 0; k < allocations; ++k) {
        standin::resetAllocations();
        standin::failAllocation(k);
        standin::CallResult r = standin::call(mexFunction, 2, in);
        // Success is accepted as well, because a failed allocation may be absorbed. If the call
        // does fail, the identifier must be outOfMemory and no half-made output may be returned.
        if (r.failed) {
            EXPECT_EQ(r.identifier, "reconstructShape:outOfMemory") << "allocation " << k << ": " << r.message;
            for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
        }
        standin::destroyOutputs(r);
        EXPECT_EQ(extraArrays(), 0) << "allocation " << k;
        // Arrays and plain heap blocks are counted separately: a C++ buffer lost on the error path
        // would not show in extraArrays().
        EXPECT_EQ(standin::liveBlocks(), 0) << "allocation " << k;
    }
}

// Adds a BadCase parameter to the gateway fixture, so each rejected input also runs the heap
// checks at tear-down.
class ReconstructBadInputTest : public ReconstructGatewayTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ReconstructBadInputTest, RaisesItsIdentifierAndLeavesNothingAlive) { expectRejected(mexFunction, GetParam()); }

using Self = ArrayMaker;

// Valid inputs for P = 4, F = 2, K = 1 with one of them replaced.
std::vector<const mxArray*> valid(Self& t, int replace = -1, const mxArray* by = nullptr)
{
    // Four points at the corners of a unit square; in the second frame the last one moves from (1,
    // 1) to (1, 2). The positions 0, 1 and 2 are W, K and options, the order in which the gateway
    // takes them and the meaning of replace.
    std::vector<const mxArray*> in = {t.doubles({2, 4, 2}, {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 2}),
                                      t.doubles({1, 1}, {1}), t.keep(optionsOf(OptionValues{}))};
    // A negative replace leaves all three inputs as they are. Only the vector's entry changes; the
    // array it pointed to stays with t.
    if (replace >= 0) in[size_t(replace)] = by;
    return in;
}

// Valid inputs with the options' field name replaced by value (nullptr: the field left out).
std::vector<const mxArray*> withOption(Self& t, const char* name, mxArray* value)
{
    // Only the options are altered, while W and K stay valid, so the error can come from nothing
    // but this one field.
    return valid(t, 2, t.keep(optionsOf(OptionValues{}, name, value)));
}

// Each case has a name, a function that makes the inputs, the number of outputs requested, the
// identifier and a piece of the message. The inputs are made when the case runs, not when the
// table is built, so their arrays fall within the fixture's checks. PointsBeyondInt32 has
// 2147483648 points, one more than an int32_t can hold, but 0 frames, so it needs no storage for
// its elements.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReconstructBadInputTest,
    ::testing::Values(
        BadCase{"NoInputs", [](Self&) { return std::vector<const mxArray*>{}; }, 1,
                "reconstructShape:notEnoughInputs", "three inputs"},
        BadCase{"TwoInputs", [](Self& t) { auto in = valid(t); in.pop_back(); return in; }, 1,
                "reconstructShape:notEnoughInputs", "got 2"},
        BadCase{"FourInputs", [](Self& t) { auto in = valid(t); in.push_back(in[1]); return in; }, 1,
                "reconstructShape:tooManyInputs", "got 4"},
        BadCase{"ThreeOutputs", [](Self& t) { return valid(t); }, 3, "reconstructShape:tooManyOutputs",
                "two outputs"},
        BadCase{"SingleW", [](Self& t) { return valid(t, 0, t.ofClass(mxSINGLE_CLASS, {2, 4, 2})); }, 1,
                "reconstructShape:invalidInput", "W must be a real full double array, not single."},
        BadCase{"ComplexW", [](Self& t) { return valid(t, 0, t.ofClass(mxDOUBLE_CLASS, {2, 4, 2}, mxCOMPLEX)); },
                1, "reconstructShape:invalidInput", "not complex double"},
        BadCase{"SparseW",
                [](Self& t) { return valid(t, 0, t.ofClass(mxDOUBLE_CLASS, {8, 4}, mxREAL, true)); }, 1,
                "reconstructShape:invalidInput", "sparse double"},
        BadCase{"CellW", [](Self& t) { return valid(t, 0, t.ofClass(mxCELL_CLASS, {1, 1})); }, 1,
                "reconstructShape:invalidInput", "not cell"},
        BadCase{"ThreeRowW", [](Self& t) { return valid(t, 0, t.doubles({3, 4, 2})); }, 1,
                "reconstructShape:invalidShape", "W must be 2 x P x F; it is 3 x 4 x 2."},
        BadCase{"FourDimensionalW", [](Self& t) { return valid(t, 0, t.doubles({2, 4, 2, 2})); }, 1,
                "reconstructShape:invalidShape", "it is 2 x 4 x 2 x 2."},
        BadCase{"PointsBeyondInt32", [](Self& t) { return valid(t, 0, t.doubles({2, bigCount, 0})); }, 1,
                "reconstructShape:tooLarge", "W has 2147483648 points"},
        BadCase{"CharK", [](Self& t) { return valid(t, 1, t.keep(standin::createString("1"))); }, 1,
                "reconstructShape:invalidInput", "K must be a non-negative integer."},
        BadCase{"LogicalK", [](Self& t) { return valid(t, 1, t.keep(standin::createLogical(true))); }, 1,
                "reconstructShape:invalidInput", "K must be"},
        BadCase{"TwoKs", [](Self& t) { return valid(t, 1, t.doubles({1, 2}, {1, 1})); }, 1,
                "reconstructShape:invalidInput", "K must be"},
        BadCase{"EmptyK", [](Self& t) { return valid(t, 1, t.doubles({0, 0})); }, 1,
                "reconstructShape:invalidInput", "K must be"},
        BadCase{"ComplexK", [](Self& t) { return valid(t, 1, t.ofClass(mxDOUBLE_CLASS, {1, 1}, mxCOMPLEX)); }, 1,
                "reconstructShape:invalidInput", "K must be"},
        BadCase{"OptionsNotAStruct", [](Self& t) { return valid(t, 2, t.doubles({1, 1})); }, 1,
                "reconstructShape:invalidInput", "options must be a 1 x 1 struct, not double."},
        BadCase{"OptionsWithoutDisplay", [](Self& t) { return withOption(t, "display", nullptr); }, 1,
                "reconstructShape:invalidInput", "options must have the field display."},
        BadCase{"OptionsWithoutOutputFcn", [](Self& t) { return withOption(t, "outputFcn", nullptr); }, 1,
                "reconstructShape:invalidInput", "the field outputFcn"},
        BadCase{"TextMaxIterations",
                [](Self& t) { return withOption(t, "maxIterations", standin::createString("5")); }, 1,
                "reconstructShape:invalidInput", "options.maxIterations must be a real double scalar."},
        BadCase{"NegativeMaxIterations",
                [](Self& t) { return withOption(t, "maxIterations", standin::createDouble({1, 1}, {-1})); }, 1,
                "reconstructShape:invalidInput", "options.maxIterations must be a whole number of at least 0."},
        BadCase{"FractionalStarts",
                [](Self& t) { return withOption(t, "starts", standin::createDouble({1, 1}, {1.5})); }, 1,
                "reconstructShape:invalidInput", "options.starts must be a whole number of at least 1."},
        BadCase{"ZeroStarts", [](Self& t) { return withOption(t, "starts", standin::createDouble({1, 1}, {0})); },
                1, "reconstructShape:invalidInput", "options.starts"},
        BadCase{"NaNSeed", [](Self& t) { return withOption(t, "seed", standin::createDouble({1, 1}, {nan})); }, 1,
                "reconstructShape:invalidInput", "options.seed"},
        BadCase{"NaNTolerance",
                [](Self& t) { return withOption(t, "tolerance", standin::createDouble({1, 1}, {nan})); }, 1,
                "reconstructShape:invalidInput", "options.tolerance must be a non-negative finite number."},
        BadCase{"TwoTolerances",
                [](Self& t) { return withOption(t, "tolerance", standin::createDouble({1, 2}, {1, 1})); }, 1,
                "reconstructShape:invalidInput", "options.tolerance must be a real double scalar."},
        BadCase{"LoudDisplay", [](Self& t) { return withOption(t, "display", standin::createString("loud")); }, 1,
                "reconstructShape:invalidInput", "options.display must be one of the texts off, final, iter."},
        BadCase{"UppercaseDisplay",
                [](Self& t) { return withOption(t, "display", standin::createString("OFF")); }, 1,
                "reconstructShape:invalidInput", "options.display"},
        BadCase{"LongDisplay",
                [](Self& t) { return withOption(t, "display", standin::createString("offoffoffoffoffoffoff")); }, 1,
                "reconstructShape:invalidInput", "options.display"},
        BadCase{"NumericStart", [](Self& t) { return withOption(t, "start", standin::createDouble({1, 1}, {1})); },
                1, "reconstructShape:invalidInput", "options.start must be one of the texts auto, nonrigid, rigid, leading."},
        BadCase{"OtherObjectFrame",
                [](Self& t) { return withOption(t, "objectFrame", standin::createString("leastdeformation")); }, 1,
                "reconstructShape:invalidInput",
                "options.objectFrame must be one of the texts steadyCamera, leastDeformation, model."},
        BadCase{"FlagOfTwo",
                [](Self& t) { return withOption(t, "coarseToFine", standin::createDouble({1, 1}, {2})); }, 1,
                "reconstructShape:invalidInput", "options.coarseToFine must be true or false."},
        BadCase{"TextFlag",
                [](Self& t) { return withOption(t, "acceleration", standin::createString("on")); }, 1,
                "reconstructShape:invalidInput", "options.acceleration must be true or false."},
        BadCase{"UnknownDepthChoice",
                [](Self& t) { return withOption(t, "undeterminedDepth", standin::createString("flat")); }, 1,
                "reconstructShape:invalidInput", "options.undeterminedDepth must be one of the texts zero, estimated."},
        BadCase{"EmptyFlag",
                [](Self& t) { return withOption(t, "temporalPrior", standin::createDouble({0, 0})); }, 1,
                "reconstructShape:invalidInput", "options.temporalPrior"},
        BadCase{"SingleQuaternions",
                [](Self& t) {
                    // The size 4 x 2 is right for the two frames of valid(), which leaves the
                    // class as the only reason to refuse it.
                    return withOption(t, "quaternions", standin::createArray(mxSINGLE_CLASS, {4, 2}));
                },
                1, "reconstructShape:invalidInput", "options.quaternions must be a real full double array"},
        BadCase{"OutputFcnNotAHandle",
                [](Self& t) { return withOption(t, "outputFcn", standin::createString("disp")); }, 1,
                "reconstructShape:invalidInput", "options.outputFcn must be a function handle, not char."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
