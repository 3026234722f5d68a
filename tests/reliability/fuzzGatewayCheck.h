// One fuzzed call of a module's gateway through the stand-in runtime, with
// the checks that hold for every input, however malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/hostApi.h"

// Decodes data into a call of fn (see fuzzInputs.h), makes it, and aborts
// with a report when the gateway broke a promise: a write past the host's
// max(nlhs, 1) output slots; a success with an empty slot; a refusal without
// a message, or with an identifier other than "<module>:<kind>"; a success
// although an allocation failed; an array or heap block outliving the call.
// Crashes, memory errors and hangs are the sanitizers' and the fuzzer's to
// catch.
void checkFuzzedCall(standin::MexFunction fn, const char* module, const uint8_t* data, size_t size);

// The stand-in's limits of checkFuzzedCall, to set before a module's own
// decoder makes the inputs.
void limitFuzzedCall();

// What a module adds to the checks of a successful call: nullptr when its
// outputs keep the module's promises, else what they break.
struct FuzzOutputCheck {
    const char* (*check)(void* context, const standin::CallResult& result) = nullptr;
    void* context = nullptr;
};

// The checks of checkFuzzedCall on inputs already made (and still owned by
// the caller), with the module's own checks of a success's outputs and of
// its warnings' identifiers, which must be "<module>:<kind>" too.
void checkDecodedCall(standin::MexFunction fn, const char* module, int nlhs, const std::vector<mxArray*>& inputs,
                      long failIndex, FuzzOutputCheck outputCheck);
