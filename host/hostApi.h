// The one header through which module code reaches the host's MEX runtime.
//
// The same module sources build against Octave's or MATLAB's <mex.h>, or,
// with HOST_STANDIN defined, against the project's own stand-in runtime used
// by the C++ tests, benchmarks and fuzzers.
#pragma once

#if defined(HOST_STANDIN)
#include "standin/standinRuntime.h"
#else
#include <mex.h>
#endif
