// Decodes fuzzer bytes into a call of reconstructShapeCore(W, K, options):
// mostly the arguments as reconstructShape.m passes them (W 2 x P x F with
// P <= 12 and F <= 10, from a turning, bending shape or from the bytes,
// with NaN, Inf, huge and tiny values spliced in; K of several classes;
// the options struct field by field), and any array in any place.
// maxIterations is capped at 30 and starts at 3, whatever their source, so
// that one call stays short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/hostApi.h"

// What the fuzzed output function (a function handle whose tag encodes
// this) does: goes on, or at call stopAt answers with one kind of failure.
enum class FuzzOutputFcn {
    returnsEmpty,      // [] every time
    returnsNothing,    // leaves its output unset every time
    reportsError,      // a struct with a "reconstructShape:" identifier and a message
    raisesError,       // an error of the call itself, trapped by the host
    returnsNumber,     // a non-empty double, not a struct
    returnsOddStruct,  // a struct whose identifier is a number and without a message
    count
};
long outputFcnTag(FuzzOutputFcn behaviour, int stopAt);
FuzzOutputFcn outputFcnBehaviour(long tag);
int outputFcnStopAt(long tag);

struct ReconstructionFuzzCall {
    int nlhs = 0;
    std::vector<mxArray*> inputs;  // owned: destroyFuzzInputs releases them
    long failIndex = -1;           // the module allocation to fail, or -1
};

void decodeReconstructionCall(const uint8_t* data, size_t size, ReconstructionFuzzCall* call);
