/*
 * Checks host dimensions before they become counts or sizes; both functions write their result
 * only on success.
 */
#include "hostCounts.h"

#include <type_traits>

bool hostToCount(mwSize value, int32_t* count)
{
    if constexpr (std::is_signed_v<mwSize>) {
        if (value < 0) return false;
    }
    // 2147483647 passes and 2147483648 is refused. The signed check comes first, as a cast
    // negative would look huge.
    if (static_cast<uint64_t>(value) > static_cast<uint64_t>(INT32_MAX)) return false;
    *count = static_cast<int32_t>(value);
    return true;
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
        // Matters where size_t is narrower than mwSize.
        if (static_cast<uint64_t>(dims[d]) > SIZE_MAX) return false;
        if (!sizeProduct(total, static_cast<size_t>(dims[d]), &total)) return false;
    }
    *count = total;
    return true;
}
