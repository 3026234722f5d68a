// What the reconstruction gateways share when they check their inputs and
// hand back their outputs: the class check of the inputs, the dimensions of
// an array as text for messages, the test for a matrix of given size, and
// the release of the outputs made so far when one cannot be made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/hostApi.h"

// text <- the dimensions of the array as "a x b x c", for messages; returns text.
const char* sizeText(const mxArray* array, char* text, size_t size);

// Raises <module>:invalidInput, naming the input, unless each of
// inputs[0..count-1] is a full double array.
void requireFullDoubles(const char* module, const mxArray* const* inputs, const char* const* names, int count);

// True when the array is rows x cols (two dimensions).
bool isMatrixOf(const mxArray* array, uint64_t rows, uint64_t cols);

// Destroys the outputs[0..count-1] made so far (null slots are skipped),
// then raises <module>:outOfMemory for `name`, which needs `bytes`.
[[noreturn]] void outputFailed(const char* module, mxArray* const* outputs, int count, const char* name,
                               uint64_t bytes);
