// The host's side of a reconstruction: its text goes to the host's output,
// and after every iteration the output function (when given) is called
// through the host.
//
// The text of each print is held back until the next print or iteration
// (at most one line's wait, so 'iter' lines show as they come): the last,
// the final line, is then shown after the warnings of the call, in the
// order the toolbox always gave them (warnings, then the line).
#pragma once

#include <cstdint>

#include "host/hostApi.h"
#include "reconstructShape/core/reconstruction.h"
#include "reconstructShape/gatewayNotice.h"

// outputFcn is called as failure = outputFcn(shapes, state), state a struct
// with iteration, modes, rms and quaternions: failure is empty to go on, or
// a struct with the fields identifier and message of an error that stops
// the call (reconstructShape.m wraps the user's function so). An error the
// call itself raises, trapped, stops it too.
struct HostObserver {
    const char* module = nullptr;
    const mxArray* outputFcn = nullptr;  // nullptr: no per-iteration call
    int32_t P = 0;
    int32_t F = 0;
    bool stopped = false;  // error holds what to raise once the core returned
    GatewayNotice error;
    char pending[4096];    // text not shown yet, pendingLength characters
    size_t pendingLength = 0;
};

ReconstructionObserver hostObserver(HostObserver* host);

// Shows the text held back, if any.
void showPendingText(HostObserver* host);
