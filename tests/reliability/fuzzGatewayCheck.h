// One fuzzed call of a module's gateway through the stand-in runtime, with
// the checks that hold for every input, however malformed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/hostApi.h"

// Decodes data into a call of fn (see fuzzInputs.h), makes it, and aborts
// with a report when the gateway broke a promise: a write past the host's
// max(nlhs, 1) output slots; a success with an empty slot; a refusal without
// a message, or with an identifier other than "<module>:<kind>"; a success
// although an allocation failed; an array or heap block outliving the call.
// Crashes, memory errors and hangs are the sanitizers' and the fuzzer's to
// catch.
void checkFuzzedCall(standin::MexFunction fn, const char* module, const uint8_t* data, size_t size);
