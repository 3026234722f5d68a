#include "hostErrors.h"

#include <cstdarg>
#include <cstdio>

const char* hostErrorKindName(HostErrorKind kind)
{
    switch (kind) {
    case notEnoughInputs: return "notEnoughInputs";
    case tooManyOutputs: return "tooManyOutputs";
    case tooManyInputs: return "tooManyInputs";
    case invalidInput: return "invalidInput";
    case invalidShape: return "invalidShape";
    case tooLarge: return "tooLarge";
    case outOfMemory: return "outOfMemory";
    }
    return "error";
}

void raiseHostError(const char* module, HostErrorKind kind, const char* format, ...)
{
    char identifier[128];
    std::snprintf(identifier, sizeof identifier, "%s:%s", module, hostErrorKindName(kind));
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    mexErrMsgIdAndTxt(identifier, "%s", message);
    // The host does not return from mexErrMsgIdAndTxt.
    __builtin_unreachable();
}

bool hostIsFullDouble(const mxArray* array)
{
    return mxIsDouble(array) && !mxIsSparse(array);
}

const char* hostClassDescription(const mxArray* array)
{
    if (mxIsSparse(array)) return mxIsDouble(array) ? "sparse double" : "sparse logical";
    return mxGetClassName(array);
}
