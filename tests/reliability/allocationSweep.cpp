/*
 * Runs a gateway call once to learn how many allocations it makes, then repeats it with each of
 * them failing in turn, and gathers every deviation as a line of text. One overload works on ready
 * arrays; the other builds them from host values and delegates to it.
 */
#include "tests/reliability/allocationSweep.h"

std::vector<std::string> failEachAllocation(standin::MexFunction fn, const char* module, int nlhs,
                                            const std::vector<const mxArray*>& inputs, long* sites)
{
    std::vector<std::string> faults;
    // The inputs are alive already, so leaks are measured against these counts and not against
    // zero.
    const long arrays = standin::liveArrays();
    const long blocks = standin::liveBlocks();
    const std::string outOfMemory = std::string(module) + ":outOfMemory";

    standin::resetAllocations();
    standin::CallResult reference = standin::call(fn, nlhs, inputs);
    *sites = standin::allocationCount();
    if (reference.failed) faults.push_back("the call without a failure failed: " + reference.message);
    standin::destroyOutputs(reference);

    for (long k = 0; k < *sites; ++k) {
        const std::string at = "allocation " + std::to_string(k) + " of " + std::to_string(*sites) + ": ";
        standin::resetAllocations();
        standin::failAllocation(k);
        standin::CallResult result = standin::call(fn, nlhs, inputs);
        // Disarmed before the result is examined, so the pending failure cannot strike anything
        // later.
        standin::failAllocation(-1);
        if (!result.failed) faults.push_back(at + "the call succeeded");
        else if (result.identifier != outOfMemory) faults.push_back(at + "raised " + result.identifier);
        else if (result.message.find("bytes") == std::string::npos)
            faults.push_back(at + "the message gives no byte count: " + result.message);
        // Outside the chain above, so one allocation can yield several lines.
        if (result.wroteBeyondOutputs) faults.push_back(at + "wrote past the output slots");
        standin::destroyOutputs(result);
        if (standin::liveArrays() != arrays) faults.push_back(at + "an array outlived the call");
        if (standin::liveBlocks() != blocks) faults.push_back(at + "a heap block outlived the call");
    }
    standin::resetAllocations();
    return faults;
}

std::vector<std::string> failEachAllocation(standin::MexFunction fn, const char* module, int nlhs,
                                            const std::vector<HostValues>& inputs, long* sites)
{
    // Made before the inner sweep takes its counts, and therefore part of its baseline.
    std::vector<mxArray*> arrays = hostArrays(inputs);
    const std::vector<const mxArray*> in(arrays.begin(), arrays.end());
    std::vector<std::string> faults = failEachAllocation(fn, module, nlhs, in, sites);
    destroyArrays(&arrays);
    return faults;
}
