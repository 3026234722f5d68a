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
#include "sizeArithmetic.h"

// count = value when 0 <= value <= INT32_MAX; returns false otherwise.
bool hostToCount(mwSize value, int32_t* count);

// Number of values of a host array (product of all its dimensions), or false
// when that product does not fit in a size_t.
bool hostValueCount(const mxArray* array, size_t* count);
