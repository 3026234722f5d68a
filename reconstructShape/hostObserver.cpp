/*
 * Connects the reconstruction's print and iteration callbacks to the host, with a HostObserver as
 * their shared context. Printed text waits in its one-slot buffer until the next print, iteration
 * or explicit flush. Each iteration builds host arrays for the output function and calls it under
 * a trap. A failure is copied into the context's error and reported as false, so nothing is raised
 * from inside the callback.
 */
#include "reconstructShape/hostObserver.h"

#include <cstdio>
#include <cstring>

namespace {

void showText(const char* text)
{
    // Passed as an argument, not as the format, so percent signs in the text print as they are.
    mexPrintf("%s", text);
    // Shown now, not when the call ends.
#if defined(HAVE_OCTAVE)
    mexEvalString("fflush(stdout);");
#else
    mexEvalString("drawnow;");
#endif
}

void printText(void* context, const char* text)
{
    auto* host = static_cast<HostObserver*>(context);
    // The older text goes out first, which keeps the order and frees the buffer.
    showPendingText(host);
    const size_t length = std::strlen(text);
    // Strictly less leaves room for the terminator: 4095 characters are held, 4096 are shown at
    // once.
    if (length < sizeof host->pending) {
        std::memcpy(host->pending, text, length + 1);
        host->pendingLength = length;
    } else {
        showText(text);
    }
}

// The text of field name of error (a struct, or on MATLAB an MException),
// into text; empty when it has none.
void errorText(const mxArray* error, const char* name, char* text, size_t size)
{
    text[0] = '\0';
    const mxArray* value = mxIsStruct(error) ? mxGetField(error, 0, name) : nullptr;
#if defined(MATLAB_MEX_FILE)
    // mxGetProperty returns a copy that must be destroyed here, whereas the field from mxGetField
    // still belongs to the struct.
    mxArray* property = value ? nullptr : mxGetProperty(error, 0, name);
    if (property) value = property;
#endif
    if (value && mxIsChar(value)) mxGetString(value, text, mwSize(size));
#if defined(MATLAB_MEX_FILE)
    if (property) mxDestroyArray(property);
#endif
}

// Stops the call with the error error describes.
bool stopWith(HostObserver* host, const mxArray* error)
{
    host->stopped = true;
    errorText(error, "identifier", host->error.identifier, sizeof host->error.identifier);
    errorText(error, "message", host->error.message, sizeof host->error.message);
    // A failure without a readable message still gets a text to raise.
    if (host->error.message[0] == '\0') {
        std::snprintf(host->error.message, sizeof host->error.message, "The output function failed.");
    }
    return false;
}

// Releases what the caller had built so far; destroying state also frees the fields already set in
// it.
bool stopOutOfMemory(HostObserver* host, mxArray* shapes, mxArray* state)
{
    if (shapes) mxDestroyArray(shapes);
    if (state) mxDestroyArray(state);
    char identifier[128];
    std::snprintf(identifier, sizeof identifier, "%s:outOfMemory", host->module);
    setNotice(&host->error, identifier, "Out of memory: the output function's arguments could not be made.");
    host->stopped = true;
    return false;
}

bool callOutputFcn(void* context, const IterationState& s)
{
    auto* host = static_cast<HostObserver*>(context);
    // The iteration's line comes before its call, as the toolbox shows them.
    showPendingText(host);
    if (!host->outputFcn) return true;
    const size_t P = size_t(host->P), F = size_t(host->F);
    const mwSize shapeDims[3] = {3, mwSize(P), mwSize(F)};
    mxArray* shapes = mxCreateNumericArray(3, shapeDims, mxDOUBLE_CLASS, mxREAL);
    if (!shapes) return stopOutOfMemory(host, nullptr, nullptr);
    if (3 * P * F > 0) std::memcpy(mxGetPr(shapes), s.shapes, 3 * P * F * sizeof(double));

    static const char* names[] = {"iteration", "modes", "rms", "quaternions"};
    mxArray* state = mxCreateStructMatrix(1, 1, 4, names);
    if (!state) return stopOutOfMemory(host, shapes, nullptr);
    const double scalars[] = {double(s.iteration), double(s.modes), s.rms};
    for (int i = 0; i < 3; ++i) {
        mxArray* value = mxCreateDoubleScalar(scalars[i]);
        if (!value) return stopOutOfMemory(host, shapes, state);
        // The struct owns the value from here on, so it must not be destroyed separately.
        mxSetField(state, 0, names[i], value);
    }
    mxArray* quaternions = mxCreateDoubleMatrix(4, mwSize(F), mxREAL);
    if (!quaternions) return stopOutOfMemory(host, shapes, state);
    if (F > 0) std::memcpy(mxGetPr(quaternions), s.quaternions, 4 * F * sizeof(double));
    mxSetField(state, 0, "quaternions", quaternions);

    mxArray* args[3] = {const_cast<mxArray*>(host->outputFcn), shapes, state};
    mxArray* failure = nullptr;
    // With the trap, an error in the function comes back as an array instead of leaving this code
    // by a jump, so the clean-up below still runs.
    mxArray* trapped = mexCallMATLABWithTrap(1, &failure, 3, args, "feval");
    mxDestroyArray(shapes);
    mxDestroyArray(state);
    bool goOn = true;
    if (trapped) {
        // The texts are copied into host->error, so the array can be destroyed right after.
        goOn = stopWith(host, trapped);
        mxDestroyArray(trapped);
    } else if (failure && !mxIsEmpty(failure)) {
        goOn = stopWith(host, failure);
    }
    if (failure) mxDestroyArray(failure);
    return goOn;
}

}  // namespace

// The observer keeps the pointer, so host must outlive it. Shapes are requested only when there is
// an output function to receive them.
ReconstructionObserver hostObserver(HostObserver* host)
{
    ReconstructionObserver observer;
    observer.context = host;
    observer.print = printText;
    observer.iteration = callOutputFcn;
    observer.shapes = host->outputFcn != nullptr;
    return observer;
}

void showPendingText(HostObserver* host)
{
    if (host->pendingLength == 0) return;
    // Marks the buffer empty, so a repeated call shows nothing twice.
    host->pendingLength = 0;
    showText(host->pending);
}
