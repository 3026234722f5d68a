// The modules' error identifiers and the one helper that raises them.
//
// Every error a user sees has an identifier "<module>:<kind>" that a caller
// can catch, and a message naming the argument and what was expected.
// Raising ends the call and does not return, so a caller releases everything
// it owns before raising.
#pragma once

#include "hostApi.h"

enum HostErrorKind {
    notEnoughInputs,    // fewer inputs than the function needs
    tooManyOutputs,     // more outputs requested than the function has
    tooManyInputs,      // more inputs than the function takes
    invalidInput,       // an input of the wrong class (not a full double array)
    invalidShape,       // an input whose dimensions do not fit the others
    tooLarge,           // a count or size beyond the 32-bit range
    outOfMemory,        // an allocation failed
};

// Text of an identifier's kind, e.g. "invalidInput".
const char* hostErrorKindName(HostErrorKind kind);

// Raises the error "<module>:<kind>" with a printf-style message.
[[noreturn]] void raiseHostError(const char* module, HostErrorKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Raises an error whose identifier and message were made elsewhere (by a
// host-free core, or by a function the module called); an empty identifier
// raises the message alone.
// The message reaches the user as it is: Octave's mexErrMsgIdAndTxt would
// put the module's name before it, so on Octave the host's error() raises it.
[[noreturn]] void raiseIdentifiedError(const char* identifier, const char* message);

// Raises a warning made elsewhere, its message as it is (on Octave through
// the host's warning(), for the same reason); the host's warning settings
// apply to it.
void raiseIdentifiedWarning(const char* identifier, const char* message);

// True for a full (non-sparse) double array, real or complex; a complex
// array is read through its real part.
bool hostIsFullDouble(const mxArray* array);

// A short description of an array's class for messages: "single",
// "sparse double", "cell", ...
const char* hostClassDescription(const mxArray* array);
