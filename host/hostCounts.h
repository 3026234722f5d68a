// Conversions between the host's dimension type and the modules' 32-bit
// signed counts, and overflow-checked size arithmetic.
//
// The host's mwSize is 64-bit signed in Octave, size_t in MATLAB and in the
// stand-in runtime (32 bits on a 32-bit build); every conversion goes through
// these helpers so that no count or byte size can wrap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostApi.h"

// count = value when 0 <= value <= INT32_MAX; returns false otherwise.
bool hostToCount(mwSize value, int32_t* count);

// out = a * b for non-negative a and b; returns false when it exceeds INT32_MAX.
bool countProduct(int32_t a, int32_t b, int32_t* out);

// out = a * b in size_t; returns false when the product does not fit.
bool sizeProduct(size_t a, size_t b, size_t* out);

// Number of values of a host array (product of all its dimensions), or false
// when that product does not fit in a size_t.
bool hostValueCount(const mxArray* array, size_t* count);
