/*
 * Helpers that report bad inputs and failed outputs as host errors, holding no state between
 * calls. The size text is built in the caller's buffer, and both raising functions end the call
 * through raiseHostError, so cleanup has to come before it.
 */
#include "host/gatewaySupport.h"

#include <cstdio>

#include "host/hostErrors.h"

const char* sizeText(const mxArray* array, char* text, size_t size)
{
    const mwSize ndims = mxGetNumberOfDimensions(array);
    const mwSize* dims = mxGetDimensions(array);
    size_t used = 0;
    text[0] = '\0';
    // snprintf returns the untruncated length, so a cut piece pushes used past size and ends the
    // loop before size - used can wrap: with size 8, 100 x 200 gives 3 + 6 = 9 and leaves "100 x
    // 2".
    for (mwSize d = 0; d < ndims && used < size; ++d) {
        const int written = std::snprintf(text + used, size - used, d == 0 ? "%llu" : " x %llu",
                                          static_cast<unsigned long long>(dims[d]));
        if (written < 0) break;
        used += size_t(written);
    }
    return text;
}

void requireFullDoubles(const char* module, const mxArray* const* inputs, const char* const* names, int count)
{
    for (int in = 0; in < count; ++in) {
        if (!hostIsFullDouble(inputs[in])) {
            raiseHostError(module, invalidInput, "%s must be a full double array, not %s.", names[in],
                           hostClassDescription(inputs[in]));
        }
    }
}

bool isMatrixOf(const mxArray* array, uint64_t rows, uint64_t cols)
{
    const mwSize* dims = mxGetDimensions(array);
    return mxGetNumberOfDimensions(array) == 2 && static_cast<uint64_t>(dims[0]) == rows &&
           static_cast<uint64_t>(dims[1]) == cols;
}

void outputFailed(const char* module, mxArray* const* outputs, int count, const char* name, uint64_t bytes)
{
    for (int out = 0; out < count; ++out) {
        // Must precede the raise, which does not return.
        if (outputs[out]) mxDestroyArray(outputs[out]);
    }
    raiseHostError(module, outOfMemory, "Out of memory: %s needs %llu bytes.", name,
                   static_cast<unsigned long long>(bytes));
}
