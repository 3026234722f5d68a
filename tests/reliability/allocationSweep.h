// Makes every module allocation of one gateway call fail in turn, through
// the stand-in runtime, and collects what went wrong.
#pragma once

#include <string>
#include <vector>

#include "host/hostApi.h"
#include "tests/reliability/reliabilityInputs.h"

// Calls fn once to count its allocations (into *sites), then once for each
// allocation k with that one failing. Returns one line per broken promise:
// the reference call failed; a call with a failed allocation succeeded, or
// ended other than as "<module>:outOfMemory" with a message giving the
// bytes; an array or heap block outlived it.
std::vector<std::string> failEachAllocation(standin::MexFunction fn, const char* module, int nlhs,
                                            const std::vector<const mxArray*>& inputs, long* sites);

// The same on stand-in arrays holding the inputs, made before the sweep and
// destroyed after it.
std::vector<std::string> failEachAllocation(standin::MexFunction fn, const char* module, int nlhs,
                                            const std::vector<HostValues>& inputs, long* sites);
