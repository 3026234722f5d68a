#include "reconstructShape/reconstructionArguments.h"

#include <cmath>
#include <cstring>

#include "host/hostErrors.h"
#include "host/gatewaySupport.h"

namespace {

// The option's value; raises when the struct lacks the field.
const mxArray* optionField(const char* module, const mxArray* options, const char* name)
{
    const mxArray* value = mxGetField(options, 0, name);
    if (!value) raiseHostError(module, invalidInput, "options must have the field %s.", name);
    return value;
}

// A real scalar of class double, or raises naming options.<name>.
double realScalar(const char* module, const mxArray* value, const char* name)
{
    // The element count is part of the test because an empty array has no first value to read
    // below.
    if (!hostIsFullDouble(value) || mxIsComplex(value) || mxGetNumberOfElements(value) != 1) {
        raiseHostError(module, invalidInput, "options.%s must be a real double scalar.", name);
    }
    return mxGetPr(value)[0];
}

// A whole number >= smallest, as an int32 count: larger values are capped
// at INT32_MAX, a count no run can reach.
int32_t countOption(const char* module, const mxArray* options, const char* name, double smallest)
{
    const double value = realScalar(module, optionField(module, options, name), name);
    // The negated comparison refuses NaN as well as small values. Infinity equals its own floor,
    // so it passes here and is capped below.
    if (!(value >= smallest) || value != std::floor(value)) {
        raiseHostError(module, invalidInput, "options.%s must be a whole number of at least %g.", name, smallest);
    }
    // The cap is tested before the cast because converting a double outside the int32 range is
    // undefined: 3e9 becomes 2147483647, while 20 stays 20.
    return value >= double(INT32_MAX) ? INT32_MAX : int32_t(value);
}

// Takes a logical or a double, so true and 1 read alike, while 2 and NaN are refused. The count is
// tested before mxGetScalar, which needs an element to read.
bool flagOption(const char* module, const mxArray* options, const char* name)
{
    const mxArray* value = optionField(module, options, name);
    if (!(mxIsLogical(value) || hostIsFullDouble(value)) || mxIsComplex(value) ||
        mxGetNumberOfElements(value) != 1 || !(mxGetScalar(value) == 0 || mxGetScalar(value) == 1)) {
        raiseHostError(module, invalidInput, "options.%s must be true or false.", name);
    }
    return mxGetScalar(value) != 0;
}

// The text of a short char option, one of allowed (count of them); returns its index.
int choiceOption(const char* module, const mxArray* options, const char* name, const char* const* allowed,
                 int count)
{
    const mxArray* value = optionField(module, options, name);
    char text[32] = "";
    // mxGetString reports failure when the text and its terminator do not fit the buffer, so an
    // overlong text is refused and not compared in a cut form.
    if (mxIsChar(value) && mxGetString(value, text, sizeof text) == 0) {
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(text, allowed[i]) == 0) return i;
        }
    }
    char list[64] = "";
    for (int i = 0; i < count; ++i) {
        // The last argument is the room left less one for the terminator, so a list too long for
        // the buffer is cut short and cannot overrun it.
        if (i > 0) std::strncat(list, ", ", sizeof list - std::strlen(list) - 1);
        std::strncat(list, allowed[i], sizeof list - std::strlen(list) - 1);
    }
    // Nothing is returned after this call: the function relies on raiseHostError not coming back,
    // and callers use the result directly as an array index.
    raiseHostError(module, invalidInput, "options.%s must be one of the texts %s.", name, list);
}

}  // namespace

ReconstructionArguments readReconstructionArguments(const char* module, const mxArray* W, const mxArray* K,
                                                    const mxArray* options)
{
    ReconstructionArguments args;
    char dims[96];

    // W: 2 x P x F real full doubles; one frame may come as 2 x P.
    if (!hostIsFullDouble(W) || mxIsComplex(W)) {
        raiseHostError(module, invalidInput, "W must be a real full double array, not %s%s.",
                       mxIsComplex(W) ? "complex " : "", hostClassDescription(W));
    }
    const mwSize ndims = mxGetNumberOfDimensions(W);
    const mwSize* wDims = mxGetDimensions(W);
    if (ndims > 3 || wDims[0] != 2) {
        raiseHostError(module, invalidShape, "W must be 2 x P x F; it is %s.", sizeText(W, dims, sizeof dims));
    }
    const uint64_t points = wDims[1];
    const uint64_t frames = ndims == 3 ? uint64_t(wDims[2]) : 1;
    if (points > uint64_t(INT32_MAX) || frames > uint64_t(INT32_MAX)) {
        raiseHostError(module, tooLarge, "W has %llu points in %llu frames; at most %d of each are supported.",
                       static_cast<unsigned long long>(points), static_cast<unsigned long long>(frames), INT32_MAX);
    }
    args.input.W = mxGetPr(W);
    args.input.P = int32_t(points);
    args.input.F = int32_t(frames);

    // K: any real numeric scalar; its value is the core's to check.
    if (!mxIsNumeric(K) || mxIsSparse(K) || mxIsComplex(K) || mxGetNumberOfElements(K) != 1) {
        raiseHostError(module, invalidInput, "K must be a non-negative integer.");
    }
    args.input.K = mxGetScalar(K);

    if (!mxIsStruct(options) || mxGetNumberOfElements(options) != 1) {
        raiseHostError(module, invalidInput, "options must be a 1 x 1 struct, not %s.", hostClassDescription(options));
    }
    ReconstructionOptions& o = args.options;
    o.maxIterations = countOption(module, options, "maxIterations", 0);
    o.tolerance = realScalar(module, optionField(module, options, "tolerance"), "tolerance");
    if (!(o.tolerance >= 0) || !std::isfinite(o.tolerance)) {
        raiseHostError(module, invalidInput, "options.tolerance must be a non-negative finite number.");
    }
    static const char* const displays[] = {"off", "final", "iter"};
    static const DisplayLevel displayLevels[] = {DisplayLevel::off, DisplayLevel::final, DisplayLevel::iter};
    o.display = displayLevels[choiceOption(module, options, "display", displays, 3)];
    static const char* const starts[] = {"auto", "nonrigid", "rigid", "leading"};
    static const StartMode startModes[] = {StartMode::automatic, StartMode::nonrigid, StartMode::rigid,
                                           StartMode::leading};
    o.start = startModes[choiceOption(module, options, "start", starts, 4)];
    o.starts = countOption(module, options, "starts", 1);
    const double seed = realScalar(module, optionField(module, options, "seed"), "seed");
    if (!(seed >= 0) || !std::isfinite(seed) || seed != std::floor(seed)) {
        raiseHostError(module, invalidInput, "options.seed must be a whole number of at least 0.");
    }
    o.seed = seed;
    o.coarseToFine = flagOption(module, options, "coarseToFine");
    o.temporalPrior = flagOption(module, options, "temporalPrior");
    o.acceleration = flagOption(module, options, "acceleration");
    // The solver is the one optional field: structs made before it existed
    // keep their meaning, with the default solver.
    static const char* const solvers[] = {"quasiNewton", "alternating"};
    if (mxGetField(options, 0, "solver")) {
        o.solver = choiceOption(module, options, "solver", solvers, 2) == 0 ? Solver::quasiNewton : Solver::alternating;
    }
    // The search, also optional: absent is off.
    if (mxGetField(options, 0, "search")) o.search = flagOption(module, options, "search");
    // The depth prior's scale, also optional: empty or absent is none.
    const mxArray* depthPrior = mxGetField(options, 0, "depthPrior");
    if (depthPrior && !mxIsEmpty(depthPrior)) o.depthPrior = realScalar(module, depthPrior, "depthPrior");
    // The camera-motion prior's scale, optional in the same way; any value
    // given (0 included) also turns off the steady-camera path.
    const mxArray* cameraPrior = mxGetField(options, 0, "cameraPrior");
    if (cameraPrior && !mxIsEmpty(cameraPrior)) {
        o.cameraPrior = realScalar(module, cameraPrior, "cameraPrior");
        o.steadyCameraPath = false;
    }
    static const char* const frameTexts[] = {"steadyCamera", "leastDeformation", "model"};
    static const ObjectFrame objectFrames[] = {ObjectFrame::steadyCamera, ObjectFrame::leastDeformation,
                                               ObjectFrame::model};
    o.objectFrame = objectFrames[choiceOption(module, options, "objectFrame", frameTexts, 3)];
    static const char* const depths[] = {"zero", "estimated"};
    o.zeroUndeterminedDepth = choiceOption(module, options, "undeterminedDepth", depths, 2) == 0;

    // quaternions: empty for none, else real full doubles whose size (4 x F)
    // the core checks, at its own point of the checks; more than two
    // dimensions, or a count beyond int32, is passed as rows -1.
    const mxArray* quaternions = optionField(module, options, "quaternions");
    if (!mxIsEmpty(quaternions)) {
        if (!hostIsFullDouble(quaternions) || mxIsComplex(quaternions)) {
            raiseHostError(module, invalidInput, "options.quaternions must be a real full double array, not %s.",
                           hostClassDescription(quaternions));
        }
        const mwSize* qDims = mxGetDimensions(quaternions);
        const bool matrix = mxGetNumberOfDimensions(quaternions) == 2 && uint64_t(qDims[0]) <= uint64_t(INT32_MAX) &&
                            uint64_t(qDims[1]) <= uint64_t(INT32_MAX);
        args.input.quaternions = mxGetPr(quaternions);
        args.input.quaternionRows = matrix ? int32_t(qDims[0]) : -1;
        args.input.quaternionColumns = matrix ? int32_t(qDims[1]) : -1;
    }

    // outputFcn: empty for none, else a function handle.
    const mxArray* outputFcn = optionField(module, options, "outputFcn");
    if (!mxIsEmpty(outputFcn)) {
        if (mxGetClassID(outputFcn) != mxFUNCTION_CLASS) {
            raiseHostError(module, invalidInput, "options.outputFcn must be a function handle, not %s.",
                           hostClassDescription(outputFcn));
        }
        args.outputFcn = outputFcn;
    }
    return args;
}
