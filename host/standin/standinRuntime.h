// A small stand-in for the host's MEX runtime, written from what the modules
// use, so that the module sources build and run without Octave or MATLAB.
//
// Arrays are real allocations of any class and any number of dimensions.
// mexPrintf output is captured for tests to read; mexErrMsgTxt and
// mexErrMsgIdAndTxt end the call by throwing standin::Error, which
// standin::call catches. Arrays and heap blocks that the module creates are
// counted, and any one of those allocations can be made to fail on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using mwSize = size_t;
using mwIndex = size_t;

enum mxClassID {
    mxUNKNOWN_CLASS,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS,
};

enum mxComplexity { mxREAL = 0, mxCOMPLEX = 1 };

using mxLogical = bool;
using mxChar = char16_t;

struct mxArray;

// The host API the modules call.
double* mxGetPr(const mxArray* array);
double* mxGetPi(const mxArray* array);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsComplex(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
const char* mxGetClassName(const mxArray* array);
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId, mxComplexity complexity);
void mxDestroyArray(mxArray* array);
int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text, logical, scalar and struct arrays, warnings, host calls and evaluation.
bool mxIsChar(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsStruct(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsEmpty(const mxArray* array);
void* mxGetData(const mxArray* array);
mxLogical* mxGetLogicals(const mxArray* array);
// The first element as a double, for any numeric or logical class (0 when empty).
double mxGetScalar(const mxArray* array);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateLogicalScalar(mxLogical value);
mxArray* mxCreateString(const char* text);
// Copies the text (each character's low byte) into buffer, at most size - 1
// characters and a terminating zero; 0 on success, 1 when it was cut or the
// array is no text.
int mxGetString(const mxArray* array, char* buffer, mwSize size);
mxArray* mxCreateStructMatrix(mwSize rows, mwSize cols, int fieldCount, const char** fieldNames);
int mxGetNumberOfFields(const mxArray* array);
const char* mxGetFieldNameByNumber(const mxArray* array, int number);
// The field's value in element index, or nullptr when there is no such field.
mxArray* mxGetField(const mxArray* array, mwIndex index, const char* name);
// Stores value (now owned by the struct) in an existing field, destroying
// what the field held.
void mxSetField(mxArray* array, mwIndex index, const char* name, mxArray* value);
void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Calls the test's handler (see setCallHandler) with the arguments; returns
// nullptr when it succeeded, else an error struct (fields identifier and
// message) that the caller destroys.
mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
int mexEvalString(const char* command);
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace standin {

using MexFunction = void (*)(int, mxArray*[], int, const mxArray*[]);

// What mexErrMsgTxt / mexErrMsgIdAndTxt throw; identifier is empty for mexErrMsgTxt.
struct Error {
    std::string identifier;
    std::string message;
};

// An array made by a test (not counted as a module allocation, never fails
// on purpose). dims is padded to two and trailing singletons past the second
// are dropped, as the hosts do. Real data is zero-filled; values, when given,
// are copied into the real part. Returns nullptr when the array would exceed
// the size limit (see setArrayByteLimit), as a host would refuse it.
mxArray* createArray(mxClassID classId, const std::vector<size_t>& dims,
                     mxComplexity complexity = mxREAL, bool sparse = false);
mxArray* createDouble(const std::vector<size_t>& dims, const std::vector<double>& values = {});
// A char row vector, a logical scalar, a 1 x 1 struct with the given fields
// (each value owned by the struct from then on; nullptr for an empty
// field), and a function handle that carries a test's tag.
mxArray* createString(const std::string& text);
mxArray* createLogical(bool value);
mxArray* createStruct(const std::vector<std::string>& names, const std::vector<mxArray*>& values);
mxArray* createFunctionHandle(long tag);
long functionHandleTag(const mxArray* array);
void destroyArray(mxArray* array);

// What mexCallMATLABWithTrap runs: the test's stand-in for the host's
// functions. It returns nullptr on success, else an error made with
// createStruct({"identifier", "message"}, ...). Without a handler every call
// succeeds and returns nothing.
using CallHandler = mxArray* (*)(void* context, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                                 const char* name);
void setCallHandler(CallHandler handler, void* context);

// A warning raised with mexWarnMsgIdAndTxt.
struct Warning {
    std::string identifier;
    std::string message;
    size_t printedBefore = 0;  // characters the call had printed when it raised the warning
};

// Arrays larger than this many bytes cannot be created (default 1 GiB).
void setArrayByteLimit(size_t bytes);

// Heap blocks larger than this many bytes cannot be had (default: no limit
// but the process heap's), as when a host runs out of memory; fuzzers set
// it so that a huge problem fails fast instead of exhausting the machine.
void setBlockByteLimit(size_t bytes);

// Arrays alive right now, whoever created them.
long liveArrays();
// Heap blocks from hostAllocate alive right now, and their total bytes.
long liveBlocks();
size_t liveBlockBytes();
// Largest liveBlockBytes since the last resetAllocations.
size_t peakBlockBytes();

// Module allocations (mxCreateDoubleMatrix, mxCreateNumericArray and hostAllocate) since the last
// reset; failAllocation(k) makes the k-th of them (counted from 0) fail.
// failAllocation(-1) turns failing off. resetAllocations zeroes the count.
void resetAllocations();
long allocationCount();
void failAllocation(long index);

// The module's heap, as reached through hostAllocate / hostRelease.
void* allocateBlock(size_t bytes);
void releaseBlock(void* block);

// Everything mexPrintf printed since the last takePrinted.
std::string takePrinted();
// Its length, leaving it in place (for a test's host function during a call).
size_t printedLength();

// The outcome of one call through the stand-in host.
struct CallResult {
    bool failed = false;            // the call ended with an error
    std::string identifier;         // the error's identifier
    std::string message;            // the error's message
    std::string printed;            // what the call printed
    std::vector<Warning> warnings;  // the warnings it raised, in order
    std::vector<mxArray*> outputs;  // max(nlhs, 1) slots, as the host gives them
    bool wroteBeyondOutputs = false;  // the module wrote past those slots
};

// Calls fn as the host would: with max(nlhs, 1) output slots. The caller
// owns the outputs (destroyOutputs releases them).
CallResult call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs);
void destroyOutputs(CallResult& result);

}  // namespace standin
