/*
 * Turns error kinds and ready-made messages into errors and warnings of the host. Messages of the
 * modules are formatted into fixed stack buffers, so raising needs no heap block that would have
 * to be released afterwards. Text made elsewhere goes through the host's own error and warning
 * functions on Octave and straight to the MEX calls otherwise.
 */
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
    // A message longer than 511 characters is cut, not overrun.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The finished text goes in as an argument, so a percent sign in it is not read as a format
    // again.
    mexErrMsgIdAndTxt(identifier, "%s", message);
    // The host does not return from mexErrMsgIdAndTxt.
    __builtin_unreachable();
}

#if defined(HAVE_OCTAVE)
namespace {

// Calls the host's error or warning with (identifier, '%s', message), or
// ('%s', message) for an empty identifier. The arrays go with the call, as
// Octave frees a module's arrays when it returns.
void callHostRaise(const char* function, const char* identifier, const char* message)
{
    mxArray* args[3] = {};
    int count = 0;
    if (identifier[0] != '\0') args[count++] = mxCreateString(identifier);
    args[count++] = mxCreateString("%s");
    args[count++] = mxCreateString(message);
    // An error leaves the module from here, so the loop below serves warnings.
    mexCallMATLAB(0, nullptr, count, args, function);
    for (int i = 0; i < count; ++i) mxDestroyArray(args[i]);
}

}  // namespace
#endif

void raiseIdentifiedError(const char* identifier, const char* message)
{
#if defined(HAVE_OCTAVE)
    callHostRaise("error", identifier, message);
#endif
    if (identifier[0] == '\0') mexErrMsgTxt(message);
    mexErrMsgIdAndTxt(identifier, "%s", message);
    __builtin_unreachable();
}

void raiseIdentifiedWarning(const char* identifier, const char* message)
{
#if defined(HAVE_OCTAVE)
    callHostRaise("warning", identifier, message);
#else
    mexWarnMsgIdAndTxt(identifier, "%s", message);
#endif
}

bool hostIsFullDouble(const mxArray* array)
{
    return mxIsDouble(array) && !mxIsSparse(array);
}

const char* hostClassDescription(const mxArray* array)
{
    // Sparse is tested first because the class name of a sparse double array is just "double",
    // which would not explain why hostIsFullDouble refused it.
    if (mxIsSparse(array)) return mxIsDouble(array) ? "sparse double" : "sparse logical";
    return mxGetClassName(array);
}
