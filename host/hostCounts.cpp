#include "hostCounts.h"

#include <type_traits>

bool hostToCount(mwSize value, int32_t* count)
{
    if constexpr (std::is_signed_v<mwSize>) {
        if (value < 0) return false;
    }
    if (static_cast<uint64_t>(value) > static_cast<uint64_t>(INT32_MAX)) return false;
    *count = static_cast<int32_t>(value);
    return true;
}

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

bool hostValueCount(const mxArray* array, size_t* count)
{
    const mwSize ndims = mxGetNumberOfDimensions(array);
    const mwSize* dims = mxGetDimensions(array);
    size_t total = 1;
    for (mwSize d = 0; d < ndims; ++d) {
        if constexpr (std::is_signed_v<mwSize>) {
            if (dims[d] < 0) return false;
        }
        if (static_cast<uint64_t>(dims[d]) > SIZE_MAX) return false;
        if (!sizeProduct(total, static_cast<size_t>(dims[d]), &total)) return false;
    }
    *count = total;
    return true;
}
