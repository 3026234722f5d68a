// [shapes, info] = reconstructShapeCore(W, K, options): the host binding of
// reconstruct(), called only by reconstructShape.m, which parses the
// options and converts W to 2 x P x F doubles first.
#include <cstring>
#include <new>

#include "host/hostApi.h"
#include "host/hostErrors.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/gatewayNotice.h"
#include "reconstructShape/hostObserver.h"
#include "reconstructShape/reconstructionArguments.h"
#include "reconstructShape/reconstructionOutputs.h"

namespace {

const char* const moduleName = "reconstructShape";

enum { IN_W, IN_K, IN_OPTIONS, IN_COUNT };
enum { OUT_SHAPES, OUT_INFO, OUT_COUNT };

// What the call ends with, once its C++ objects are gone: an error, or the
// warnings to raise (the core raises at most a few).
struct Outcome {
    bool failed = false;
    GatewayNotice error;
    int warningCount = 0;
    GatewayNotice warnings[8];
    char finalText[4096] = "";  // the text to show after the warnings
};

// Runs the core and makes the outputs; raises nothing, so that every
// vector it owns is released before the gateway raises.
void runReconstruction(const ReconstructionArguments& args, bool wantInfo, mxArray** outputs, Outcome* outcome)
{
    HostObserver host;
    host.module = moduleName;
    host.outputFcn = args.outputFcn;
    host.P = args.input.P;
    host.F = args.input.F;
    const ReconstructionObserver observer = hostObserver(&host);
    ReconstructionStatus status = ReconstructionStatus::outOfMemory;
    try {
        const ReconstructionInput& input = args.input;
        ReconstructionResult result;
        ReconstructionError error;
        status = reconstruct(input, args.options, observer, &result, &error);
        if (status == ReconstructionStatus::ok) {
            if (!makeReconstructionOutputs(result, input.P, input.F, int32_t(input.K), wantInfo,
                                           &outputs[OUT_SHAPES], &outputs[OUT_INFO])) {
                status = ReconstructionStatus::outOfMemory;
            }
            for (const ReconstructionWarning& w : result.warnings) {
                if (outcome->warningCount == int(sizeof outcome->warnings / sizeof outcome->warnings[0])) break;
                setNotice(&outcome->warnings[outcome->warningCount++], w.identifier.c_str(), w.message.c_str());
            }
        } else if (status == ReconstructionStatus::failed) {
            setNotice(&outcome->error, error.identifier.c_str(), error.message.c_str());
        }
    } catch (const std::bad_alloc&) {
        status = ReconstructionStatus::outOfMemory;
    }
    static_assert(sizeof outcome->finalText == sizeof host.pending, "the held-back text fits");
    std::memcpy(outcome->finalText, host.pending, host.pendingLength);
    outcome->finalText[host.pendingLength] = '\0';
    if (status == ReconstructionStatus::ok && !host.stopped) return;
    outcome->failed = true;
    outcome->warningCount = 0;
    if (host.stopped) {
        outcome->error = host.error;
    } else if (status == ReconstructionStatus::outOfMemory) {
        setNotice(&outcome->error, "reconstructShape:outOfMemory",
                  "Out of memory: the reconstruction's working memory or its outputs could not be had.");
    }
}

}  // namespace

// The reconstruction of shapes and cameras from the tracks; see reconstructShape.m.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != IN_COUNT) {
        raiseHostError(moduleName, nrhs < IN_COUNT ? notEnoughInputs : tooManyInputs,
                       "reconstructShapeCore takes three inputs, W (2 x P x F), K and the options struct; got %d.",
                       nrhs);
    }
    if (nlhs > OUT_COUNT) {
        raiseHostError(moduleName, tooManyOutputs, "At most two outputs, shapes and info, can be returned; %d were requested.",
                       nlhs);
    }
    const ReconstructionArguments args = readReconstructionArguments(moduleName, prhs[IN_W], prhs[IN_K], prhs[IN_OPTIONS]);

    Outcome outcome;
    mxArray* outputs[OUT_COUNT] = {};
    runReconstruction(args, nlhs > OUT_INFO, outputs, &outcome);
    if (outcome.failed) {
        for (mxArray* output : outputs) {
            if (output) mxDestroyArray(output);
        }
        if (outcome.finalText[0] != '\0') mexPrintf("%s", outcome.finalText);
        raiseIdentifiedError(outcome.error.identifier, outcome.error.message);
    }
    // The host gives room for max(nlhs, 1) outputs: exactly those are stored.
    plhs[OUT_SHAPES] = outputs[OUT_SHAPES];
    if (nlhs > OUT_INFO) plhs[OUT_INFO] = outputs[OUT_INFO];
    for (int i = 0; i < outcome.warningCount; ++i) {
        raiseIdentifiedWarning(outcome.warnings[i].identifier, outcome.warnings[i].message);
    }
    if (outcome.finalText[0] != '\0') mexPrintf("%s", outcome.finalText);
}
