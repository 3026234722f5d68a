#include "tests/reliability/fuzzGatewayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/reliability/fuzzInputs.h"

namespace {

[[noreturn]] void reportBrokenCall(const char* module, const char* what, const standin::CallResult& result)
{
    std::fprintf(stderr, "%s: %s (failed %d, identifier '%s', message '%s', printed '%s')\n", module, what,
                 int(result.failed), result.identifier.c_str(), result.message.c_str(), result.printed.c_str());
    std::abort();
}

}  // namespace

void limitFuzzedCall()
{
    // Small limits keep every call within a second or so: arrays the decoder
    // cannot create are left out, and a module allocation beyond the limit
    // fails. The bounded work is still large: up to 8192 frames of descents
    // for rotationSweep, 1000 iterations over up to 8192 unknowns for
    // basisSolve, and up to 16384 frames of posteriors for modePosterior.
    standin::setArrayByteLimit(size_t(1) << 18);
    standin::setBlockByteLimit(size_t(1) << 16);
}

void checkFuzzedCall(standin::MexFunction fn, const char* module, const uint8_t* data, size_t size)
{
    limitFuzzedCall();
    const long arraysBefore = standin::liveArrays();
    int nlhs = 0;
    long failIndex = -1;
    std::vector<mxArray*> inputs;
    decodeFuzzCall(data, size, &nlhs, &inputs, &failIndex);
    checkDecodedCall(fn, module, nlhs, inputs, failIndex, FuzzOutputCheck{});
    destroyFuzzInputs(&inputs);
    if (standin::liveArrays() != arraysBefore) reportBrokenCall(module, "an input array was destroyed", standin::CallResult{});
}

void checkDecodedCall(standin::MexFunction fn, const char* module, int nlhs, const std::vector<mxArray*>& inputs,
                      long failIndex, FuzzOutputCheck outputCheck)
{
    const long blocksBefore = standin::liveBlocks();
    const long arraysWithInputs = standin::liveArrays();

    standin::resetAllocations();
    standin::failAllocation(failIndex);
    std::vector<const mxArray*> args(inputs.begin(), inputs.end());
    standin::CallResult result = standin::call(fn, nlhs, args);
    const long allocations = standin::allocationCount();
    standin::failAllocation(-1);

    const std::string prefix = std::string(module) + ":";
    const auto ofModule = [&prefix](const std::string& identifier) {
        return identifier.compare(0, prefix.size(), prefix) == 0 && identifier.size() > prefix.size();
    };
    if (result.wroteBeyondOutputs) reportBrokenCall(module, "wrote past the output slots", result);
    if (result.failed) {
        // Refusals through mexErrMsgTxt carry no identifier; every other one
        // carries "<module>:<kind>".
        if (!result.identifier.empty() && !ofModule(result.identifier))
            reportBrokenCall(module, "refused with an identifier not of the module", result);
        if (result.message.empty()) reportBrokenCall(module, "refused without a message", result);
    } else {
        for (mxArray* output : result.outputs) {
            if (!output) reportBrokenCall(module, "succeeded with an empty output slot", result);
        }
        if (outputCheck.check) {
            const char* broken = outputCheck.check(outputCheck.context, result);
            if (broken) reportBrokenCall(module, broken, result);
        }
    }
    if (outputCheck.check) {
        for (const standin::Warning& w : result.warnings) {
            if (!ofModule(w.identifier)) reportBrokenCall(module, "warned with an identifier not of the module", result);
        }
    }
    // allocationCount counts the attempt that was made to fail. The call may
    // name another fault of the same inputs instead (a bad shape found by a
    // later check), but it must not succeed.
    if (failIndex >= 0 && allocations > failIndex && !result.failed)
        reportBrokenCall(module, "succeeded although an allocation failed", result);

    standin::destroyOutputs(result);
    if (standin::liveArrays() != arraysWithInputs) reportBrokenCall(module, "an array outlived the call", result);
    if (standin::liveBlocks() != blocksBefore) reportBrokenCall(module, "a heap block outlived the call", result);
}
