// Overflow-checked count and size arithmetic, free of any host type: the
// compiled steps and the reconstruction core use it without a MEX runtime.
#pragma once

#include <cstddef>
#include <cstdint>

// out = a * b for non-negative a and b; returns false when it exceeds INT32_MAX.
bool countProduct(int32_t a, int32_t b, int32_t* out);

// out = a * b in size_t; returns false when the product does not fit.
bool sizeProduct(size_t a, size_t b, size_t* out);
