/*
 * countProduct multiplies in 64 bits, where two 32-bit counts cannot overflow; sizeProduct relies
 * on the compiler's overflow builtin.
 */
#include "sizeArithmetic.h"

bool countProduct(int32_t a, int32_t b, int32_t* out)
{
    if (a < 0 || b < 0) return false;
    const int64_t wide = static_cast<int64_t>(a) * static_cast<int64_t>(b);
    if (wide > INT32_MAX) return false;
    *out = static_cast<int32_t>(wide);
    return true;
}

bool sizeProduct(size_t a, size_t b, size_t* out)
{
    return !__builtin_mul_overflow(a, b, out);
}
