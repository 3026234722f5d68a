// libFuzzer entry for the reconstruction gateway, reconstructShapeCore,
// through the stand-in runtime. Besides the checks of every gateway (see
// fuzzGatewayCheck.h), a success returns shapes of 3 x P x F values (finite
// for tracks well below overflow) and, when asked for, the info struct with
// its fields in their documented order and sizes; its warnings are "reconstructShape:<kind>"; and an output
// function's failure, whatever it returns, stops the call with an error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/reliability/fuzzGatewayCheck.h"
#include "tests/reliability/fuzzInputs.h"
#include "tests/reliability/reconstructionFuzzInputs.h"

namespace {

// The fuzzed output function's calls in this call of the gateway.
struct OutputFcnCalls {
    int count = 0;
    bool stopped = false;  // it answered with a failure
};

mxArray* fuzzedOutputFcn(void* context, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char*)
{
    auto* calls = static_cast<OutputFcnCalls*>(context);
    ++calls->count;
    const long tag = nrhs > 0 ? standin::functionHandleTag(prhs[0]) : 0;
    const FuzzOutputFcn behaviour = outputFcnBehaviour(tag);
    const bool stop = behaviour >= FuzzOutputFcn::reportsError && calls->count == outputFcnStopAt(tag);
    if (stop) calls->stopped = true;
    if (nlhs < 1) return nullptr;
    if (behaviour == FuzzOutputFcn::returnsNothing) return nullptr;
    if (!stop) {
        plhs[0] = standin::createDouble({0, 0});
        return nullptr;
    }
    switch (behaviour) {
    case FuzzOutputFcn::reportsError:
        plhs[0] = standin::createStruct({"identifier", "message"}, {standin::createString("reconstructShape:fuzzStop"),
                                                                    standin::createString("stopped by the fuzzer")});
        return nullptr;
    case FuzzOutputFcn::raisesError:
        return standin::createStruct({"identifier", "message"}, {standin::createString("reconstructShape:fuzzRaise"),
                                                                 standin::createString("raised in the fuzzer")});
    case FuzzOutputFcn::returnsNumber:
        plhs[0] = standin::createDouble({1, 1}, {5});
        return nullptr;
    default:
        plhs[0] = standin::createStruct({"identifier"}, {standin::createDouble({1, 1}, {3})});
        return nullptr;
    }
}

// Dimensions as the host keeps them: at least two, no trailing singletons past those.
std::vector<size_t> hostDims(std::vector<size_t> dims)
{
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

bool hasDims(const mxArray* array, const std::vector<size_t>& expected)
{
    if (!array) return false;
    const std::vector<size_t> want = hostDims(expected);
    if (mxGetNumberOfDimensions(array) != want.size()) return false;
    const mwSize* dims = mxGetDimensions(array);
    for (size_t i = 0; i < want.size(); ++i) {
        if (dims[i] != want[i]) return false;
    }
    return true;
}

bool isDoubleMatrix(const mxArray* array, const std::vector<size_t>& dims)
{
    return array && mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array) && hasDims(array, dims);
}

bool allFinite(const mxArray* array)
{
    const double* values = mxGetPr(array);
    for (size_t i = 0; i < mxGetNumberOfElements(array); ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// What a successful call was given, to check its outputs against.
struct CallShape {
    size_t P = 0, F = 0, K = 0;
    // W's coordinates are far enough below the largest double (1e200) that
    // shapes of any plausible depth are finite too; tracks near overflow may
    // be reconstructed as shapes beyond it.
    bool representable = true;
    int nlhs = 0;
    const OutputFcnCalls* outputFcn = nullptr;
};

const char* checkInfo(const mxArray* info, const CallShape& c)
{
    static const char* const names[] = {"quaternions", "translations", "basis", "coefficients", "frameRotations",
                                        "cameraTurn", "noiseVariance", "whiteNoiseStd", "temporalCoefficient", "logLikelihood",
                                        "evaluations", "gradientSize", "iterations", "converged", "history", "stages",
                                        "start", "path", "startCost", "depthDetermination", "depthExcess",
                                        "depthStd", "shapeStd", "relativeShapeStd", "frameDepthStd", "missing",
                                        "timing"};
    const int count = int(sizeof names / sizeof names[0]);
    if (!mxIsStruct(info) || mxGetNumberOfElements(info) != 1 || mxGetNumberOfFields(info) != count)
        return "info is not a 1 x 1 struct of its fields";
    for (int i = 0; i < count; ++i) {
        if (std::string(mxGetFieldNameByNumber(info, i)) != names[i]) return "info's fields are not in their order";
    }
    const auto field = [info](const char* name) { return mxGetField(info, 0, name); };
    if (!isDoubleMatrix(field("quaternions"), {4, c.F})) return "info.quaternions is not 4 x F";
    if (!isDoubleMatrix(field("translations"), {2, c.F})) return "info.translations is not 2 x F";
    if (!isDoubleMatrix(field("basis"), {3, c.P, c.K + 1})) return "info.basis is not 3 x P x (K+1)";
    if (!isDoubleMatrix(field("coefficients"), {c.K, c.F})) return "info.coefficients is not K x F";
    if (!isDoubleMatrix(field("frameRotations"), {3, 3, c.F})) return "info.frameRotations is not 3 x 3 x F";
    if (!isDoubleMatrix(field("cameraTurn"), {3, 1})) return "info.cameraTurn is not 3 x 1";
    if (!isDoubleMatrix(field("shapeStd"), {3, c.P, c.F})) return "info.shapeStd is not 3 x P x F";
    if (!isDoubleMatrix(field("frameDepthStd"), {c.F, 1})) return "info.frameDepthStd is not F x 1";
    for (const char* name : {"noiseVariance", "whiteNoiseStd", "temporalCoefficient", "logLikelihood", "evaluations", "gradientSize",
                             "iterations", "startCost",
                             "depthDetermination", "depthExcess", "depthStd", "relativeShapeStd", "missing"}) {
        if (!isDoubleMatrix(field(name), {1, 1})) return "a scalar field of info is not a double scalar";
    }
    const mxArray* converged = field("converged");
    if (!converged || !mxIsLogical(converged) || mxGetNumberOfElements(converged) != 1)
        return "info.converged is not a logical scalar";
    const mxArray* history = field("history");
    const mxArray* stages = field("stages");
    if (!history || !isDoubleMatrix(history, {mxGetM(history), 6})) return "info.history is not n x 6";
    if (!stages || !isDoubleMatrix(stages, {mxGetM(stages), 6})) return "info.stages is not n x 6";
    if (!field("start") || !mxIsChar(field("start")) || !field("path") || !mxIsChar(field("path")))
        return "info.start or info.path is not text";
    const mxArray* timing = field("timing");
    if (!timing || !mxIsStruct(timing) || mxGetNumberOfFields(timing) != 5) return "info.timing is not its struct";
    return nullptr;
}

const char* checkOutputs(void* context, const standin::CallResult& result)
{
    const CallShape& c = *static_cast<const CallShape*>(context);
    if (c.outputFcn->stopped) return "succeeded although the output function reported a failure";
    if (result.outputs.empty() || !isDoubleMatrix(result.outputs[0], {3, c.P, c.F}))
        return "shapes is not 3 x P x F doubles";
    if (c.representable && !allFinite(result.outputs[0])) return "shapes holds values that are not finite";
    if (c.nlhs >= 2) {
        if (result.outputs.size() < 2) return "info is missing";
        return checkInfo(result.outputs[1], c);
    }
    return nullptr;
}

}  // namespace

// Checks one call of reconstructShapeCore decoded from data; always returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    limitFuzzedCall();
    const long arraysBefore = standin::liveArrays();
    ReconstructionFuzzCall call;
    decodeReconstructionCall(data, size, &call);

    // Only a call that succeeds is checked against its sizes, and only one
    // whose W and K the gateway accepted can: their sizes are read here.
    CallShape shape;
    OutputFcnCalls outputFcnCalls;
    shape.nlhs = call.nlhs;
    shape.outputFcn = &outputFcnCalls;
    if (call.inputs.size() == 3) {
        const mxArray* W = call.inputs[0];
        const mwSize* dims = mxGetDimensions(W);
        shape.P = mxGetNumberOfDimensions(W) >= 2 ? dims[1] : 0;
        shape.F = mxGetNumberOfDimensions(W) >= 3 ? dims[2] : 1;
        const double K = mxGetScalar(call.inputs[1]);
        shape.K = K >= 0 && K < 1e6 ? size_t(K) : 0;
        const double* w = mxIsDouble(W) ? mxGetPr(W) : nullptr;
        for (size_t i = 0; w && i < mxGetNumberOfElements(W); ++i) {
            if (std::fabs(w[i]) > 1e200) shape.representable = false;
        }
    }
    standin::setCallHandler(fuzzedOutputFcn, &outputFcnCalls);
    checkDecodedCall(mexFunction, "reconstructShape", call.nlhs, call.inputs, call.failIndex,
                     FuzzOutputCheck{checkOutputs, &shape});
    standin::setCallHandler(nullptr, nullptr);
    destroyFuzzInputs(&call.inputs);
    if (standin::liveArrays() != arraysBefore) std::abort();
    return 0;
}
