// Decodes fuzzer bytes into the arguments of one gateway call through the
// stand-in runtime: the output count, the input arrays (any class,
// complexity, number of dimensions and dimensions, including zero and
// absurdly large ones) and, sometimes, one module allocation to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/hostApi.h"

// nlhs <- 0..7, inputs <- 0..7 new stand-in arrays, failIndex <- the module
// allocation to fail (counted from 0) or -1. Inputs the stand-in cannot
// create (beyond its byte limit) are left out; missing bytes read as 0.
void decodeFuzzCall(const uint8_t* data, size_t size, int* nlhs, std::vector<mxArray*>* inputs,
                    long* failIndex);

// Destroys the arrays decodeFuzzCall created and empties the list.
void destroyFuzzInputs(std::vector<mxArray*>* inputs);

// The pieces of that decoder, for a module's own decoder that builds some
// arguments field by field and leaves others to the generic one.
struct FuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t next;
};

// The next byte; 0 once the bytes are used up.
uint8_t takeFuzzByte(FuzzBytes* bytes);
// A value: a special one (NaN, +-Inf, +-0, denormals, +-1e300, +-DBL_MAX,
// ...), a small multiple of 1/8, or 8 raw bytes.
double takeFuzzValue(FuzzBytes* bytes);
// An array of any class, complexity and dimensions, as one input above;
// nullptr when the stand-in cannot create it.
mxArray* takeFuzzArray(FuzzBytes* bytes);
