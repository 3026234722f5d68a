/*
 * Runs MEX modules without a host. Arrays are heap records made by makeArray, printed text and
 * warnings gather in globals, and a raised error is a C++ exception. standin::call wraps one
 * module call: it clears the gathered text, runs the function, catches the error and hands back
 * outputs, text and warnings together. Live counts, byte limits and one chosen allocation number
 * let a test find leaks and force failures. The state is plain globals without locks, so calls
 * belong on one thread at a time.
 */
#include "standinRuntime.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The runtime's state is process-wide, as a host's is; it serves tests only.
struct mxArray {
    mxClassID classId;
    bool complex;
    // A sparse array here is only a label with dimensions: makeArray gives it no data, so real and
    // imag stay null.
    bool sparse;
    // Holds at least two entries, with trailing ones beyond the second removed: 3 x 4 x 1 is
    // stored as 3 x 4.
    std::vector<mwSize> dims;
    size_t count;
    void* real;
    void* imag;
    // A struct's field names and values (element-major: element e's field i
    // at e * names + i); a function handle's tag.
    std::vector<std::string> fieldNames = {};
    // Owned by this array and null until set. With 3 names, field 2 of element 1 is at 1 * 3 + 2 =
    // 5.
    std::vector<mxArray*> fieldValues = {};
    long tag = 0;
};

namespace {

// Largest data size of one array, real and imaginary parts together; 1 GiB unless a test changes
// it.
size_t arrayByteLimit = size_t(1) << 30;
size_t blockByteLimit = SIZE_MAX;
// Counts arrays that stand on their own; one stored in a struct field leaves the count.
long arraysAlive = 0;
long blocksAlive = 0;
size_t blockBytes = 0;
size_t blockBytesPeak = 0;
long allocationsMade = 0;
// Number of the allocation to refuse, counted from 0 since the last reset; -1 matches none.
long allocationToFail = -1;
std::string printedText;
std::vector<standin::Warning> raisedWarnings;
standin::CallHandler callHandler = nullptr;
void* callContext = nullptr;

// Arrays from the mxCreate functions and blocks from allocateBlock share one numbering, so
// failAllocation(2) after a reset refuses the third request of either kind. The create helpers in
// namespace standin take no number, so building test inputs does not shift it.
bool nextAllocationFails()
{
    const long index = allocationsMade++;
    return index == allocationToFail;
}

size_t elementSize(mxClassID classId)
{
    switch (classId) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
    default: return 0;  // cells, structs and the rest hold no numeric data here
    }
}

mxArray* makeArray(mxClassID classId, std::vector<mwSize> dims, mxComplexity complexity, bool sparse)
{
    while (dims.size() < 2) dims.push_back(1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    size_t count = 1;
    for (mwSize d : dims) {
        if (__builtin_mul_overflow(count, d, &count)) return nullptr;
    }
    const size_t element = sparse ? 0 : elementSize(classId);
    size_t bytes = 0;
    // A real 20000 x 10000 double matrix needs 1.6e9 bytes, above the default limit of 1073741824,
    // and is refused before any memory is requested.
    if (__builtin_mul_overflow(count, element, &bytes) || bytes > arrayByteLimit) return nullptr;
    const bool complexData = complexity == mxCOMPLEX && element != 0;
    // Compares by subtraction, since doubling bytes could wrap; the line above ensures that bytes
    // does not exceed the limit.
    if (complexData && bytes > arrayByteLimit - bytes) return nullptr;

    auto* array = new mxArray{classId, complexity == mxCOMPLEX, sparse, std::move(dims), count, nullptr, nullptr};
    if (element != 0) {
        // An empty array still gets one element, so its data pointer is not null and a null return
        // from calloc can only mean failure. calloc also supplies the zeros that callers expect in
        // a new array.
        array->real = std::calloc(count == 0 ? 1 : count, element);
        if (complexData) array->imag = std::calloc(count == 0 ? 1 : count, element);
        if (!array->real || (complexData && !array->imag)) {
            // Either part may be the one that failed; free ignores null.
            std::free(array->real);
            std::free(array->imag);
            delete array;
            return nullptr;
        }
    }
    ++arraysAlive;
    return array;
}

// Frees an array and every value its fields hold, without counting: the
// values a struct holds are not counted as alive on their own.
void freeTree(mxArray* array)
{
    if (!array) return;
    for (mxArray* value : array->fieldValues) freeTree(value);
    std::free(array->real);
    std::free(array->imag);
    delete array;
}

mxArray* makeStruct(mwSize rows, mwSize cols, const std::vector<std::string>& names)
{
    mxArray* array = makeArray(mxSTRUCT_CLASS, {rows, cols}, mxREAL, false);
    if (!array) return nullptr;
    array->fieldNames = names;
    // Unset fields read as null, which freeTree skips.
    array->fieldValues.assign(array->count * names.size(), nullptr);
    return array;
}

long fieldIndex(const mxArray* array, const char* name)
{
    if (array->classId != mxSTRUCT_CLASS || !name) return -1;
    // With duplicate names the first one wins.
    for (size_t i = 0; i < array->fieldNames.size(); ++i) {
        if (array->fieldNames[i] == name) return long(i);
    }
    return -1;
}

}  // namespace

double* mxGetPr(const mxArray* array)
{
    return array->classId == mxDOUBLE_CLASS && !array->sparse ? static_cast<double*>(array->real) : nullptr;
}

double* mxGetPi(const mxArray* array)
{
    return array->classId == mxDOUBLE_CLASS && !array->sparse ? static_cast<double*>(array->imag) : nullptr;
}

mwSize mxGetNumberOfDimensions(const mxArray* array) { return array->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* array) { return array->dims.data(); }
size_t mxGetM(const mxArray* array) { return array->dims[0]; }

size_t mxGetN(const mxArray* array)
{
    // Multiplies all dimensions after the first, so 2 x 3 x 4 has 12 columns. An array with zero
    // rows has count 0 however large its other dimensions are, so this product can overflow on its
    // own and is then reported as SIZE_MAX.
    size_t n = 1;
    for (size_t d = 1; d < array->dims.size(); ++d) {
        if (__builtin_mul_overflow(n, array->dims[d], &n)) return SIZE_MAX;
    }
    return n;
}

size_t mxGetNumberOfElements(const mxArray* array) { return array->count; }
bool mxIsDouble(const mxArray* array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }

const char* mxGetClassName(const mxArray* array)
{
    switch (array->classId) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxFUNCTION_CLASS: return "function_handle";
    default: return "unknown";
    }
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity)
{
    if (nextAllocationFails()) return nullptr;
    return makeArray(mxDOUBLE_CLASS, {rows, cols}, complexity, false);
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId, mxComplexity complexity)
{
    if (nextAllocationFails()) return nullptr;
    return makeArray(classId, std::vector<mwSize>(dims, dims + ndim), complexity, false);
}

void mxDestroyArray(mxArray* array)
{
    if (!array) return;
    freeTree(array);
    --arraysAlive;
}

bool mxIsChar(const mxArray* array) { return array->classId == mxCHAR_CLASS; }
bool mxIsLogical(const mxArray* array) { return array->classId == mxLOGICAL_CLASS; }
bool mxIsStruct(const mxArray* array) { return array->classId == mxSTRUCT_CLASS; }

bool mxIsNumeric(const mxArray* array)
{
    // Relies on the numeric classes lying together in mxClassID, from double to uint64.
    return array->classId >= mxDOUBLE_CLASS && array->classId <= mxUINT64_CLASS;
}

bool mxIsEmpty(const mxArray* array) { return array->count == 0; }
void* mxGetData(const mxArray* array) { return array->sparse ? nullptr : array->real; }

mxLogical* mxGetLogicals(const mxArray* array)
{
    return array->classId == mxLOGICAL_CLASS ? static_cast<mxLogical*>(array->real) : nullptr;
}

double mxGetScalar(const mxArray* array)
{
    // The null test covers sparse arrays, cells and structs, which have a count but no data.
    if (array->count == 0 || !array->real) return 0.0;
    const void* data = array->real;
    switch (array->classId) {
    case mxDOUBLE_CLASS: return *static_cast<const double*>(data);
    case mxSINGLE_CLASS: return *static_cast<const float*>(data);
    case mxINT8_CLASS: return *static_cast<const int8_t*>(data);
    case mxUINT8_CLASS: return *static_cast<const uint8_t*>(data);
    case mxINT16_CLASS: return *static_cast<const int16_t*>(data);
    case mxUINT16_CLASS: return *static_cast<const uint16_t*>(data);
    case mxINT32_CLASS: return *static_cast<const int32_t*>(data);
    case mxUINT32_CLASS: return *static_cast<const uint32_t*>(data);
    // Integers beyond 2^53 may be rounded in the conversion.
    case mxINT64_CLASS: return double(*static_cast<const int64_t*>(data));
    case mxUINT64_CLASS: return double(*static_cast<const uint64_t*>(data));
    case mxLOGICAL_CLASS: return *static_cast<const mxLogical*>(data) ? 1.0 : 0.0;
    case mxCHAR_CLASS: return *static_cast<const mxChar*>(data);
    default: return 0.0;
    }
}

mxArray* mxCreateDoubleScalar(double value)
{
    if (nextAllocationFails()) return nullptr;
    mxArray* array = makeArray(mxDOUBLE_CLASS, {1, 1}, mxREAL, false);
    if (array) *static_cast<double*>(array->real) = value;
    return array;
}

mxArray* mxCreateLogicalScalar(mxLogical value)
{
    if (nextAllocationFails()) return nullptr;
    mxArray* array = makeArray(mxLOGICAL_CLASS, {1, 1}, mxREAL, false);
    if (array) *static_cast<mxLogical*>(array->real) = value;
    return array;
}

mxArray* mxCreateString(const char* text)
{
    if (nextAllocationFails()) return nullptr;
    const size_t length = std::strlen(text);
    // Empty text becomes a 0 x 0 array, not 1 x 0.
    mxArray* array = makeArray(mxCHAR_CLASS, {length == 0 ? size_t(0) : size_t(1), length}, mxREAL, false);
    if (!array) return nullptr;
    auto* chars = static_cast<mxChar*>(array->real);
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes 233, where a signed
    // char would give 65513.
    for (size_t i = 0; i < length; ++i) chars[i] = mxChar(static_cast<unsigned char>(text[i]));
    return array;
}

int mxGetString(const mxArray* array, char* buffer, mwSize size)
{
    // With no room even for the terminator nothing is written, and size - 1 below cannot wrap.
    if (size == 0) return 1;
    buffer[0] = '\0';
    if (array->classId != mxCHAR_CLASS) return 1;
    const auto* chars = static_cast<const mxChar*>(array->real);
    // A buffer of 4 receives "hel" from "hello", and the return value 1 reports the cut.
    const size_t copied = std::min(array->count, size - 1);
    for (size_t i = 0; i < copied; ++i) buffer[i] = char(chars[i] & 0xff);
    buffer[copied] = '\0';
    return copied < array->count ? 1 : 0;
}

mxArray* mxCreateStructMatrix(mwSize rows, mwSize cols, int fieldCount, const char** fieldNames)
{
    if (nextAllocationFails()) return nullptr;
    std::vector<std::string> names;
    for (int i = 0; i < fieldCount; ++i) names.emplace_back(fieldNames[i]);
    return makeStruct(rows, cols, names);
}

int mxGetNumberOfFields(const mxArray* array)
{
    return array->classId == mxSTRUCT_CLASS ? int(array->fieldNames.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* array, int number)
{
    if (array->classId != mxSTRUCT_CLASS || number < 0 || size_t(number) >= array->fieldNames.size()) return nullptr;
    return array->fieldNames[size_t(number)].c_str();
}

mxArray* mxGetField(const mxArray* array, mwIndex index, const char* name)
{
    const long field = fieldIndex(array, name);
    if (field < 0 || index >= array->count) return nullptr;
    return array->fieldValues[index * array->fieldNames.size() + size_t(field)];
}

void mxSetField(mxArray* array, mwIndex index, const char* name, mxArray* value)
{
    const long field = fieldIndex(array, name);
    // Nothing is taken over here: the value stays counted as alive and remains the caller's.
    if (field < 0 || index >= array->count) return;
    mxArray*& slot = array->fieldValues[index * array->fieldNames.size() + size_t(field)];
    // The old value left the count when it was stored, so it is freed without going through
    // mxDestroyArray, which would count it down twice.
    freeTree(slot);
    slot = value;
    // The struct owns the value now: it is no longer alive on its own.
    if (value) --arraysAlive;
}

void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The length of the text printed so far places the warning within the printed output.
    raisedWarnings.push_back(standin::Warning{identifier, message, printedText.size()});
}

mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    // Without a handler the call counts as successful: null means that no error was trapped, and
    // the outputs are null.
    if (!callHandler) {
        for (int out = 0; out < nlhs; ++out) plhs[out] = nullptr;
        return nullptr;
    }
    return callHandler(callContext, nlhs, plhs, nrhs, prhs, name);
}

int mexEvalString(const char*) { return 0; }

int mexPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses a copy because a va_list cannot be read a second time
    // once vsnprintf has used it.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        // The extra character takes the terminator that vsnprintf writes; pop_back then removes it
        // from the string.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.pop_back();
        printedText += text;
    }
    va_end(args);
    return length;
}

void mexErrMsgTxt(const char* message)
{
    throw standin::Error{"", message};
}

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The throw unwinds the module's frames, so destructors of its local objects run; call catches
    // the exception.
    throw standin::Error{identifier, message};
}

namespace standin {

mxArray* createArray(mxClassID classId, const std::vector<size_t>& dims, mxComplexity complexity, bool sparse)
{
    return makeArray(classId, std::vector<mwSize>(dims.begin(), dims.end()), complexity, sparse);
}

mxArray* createDouble(const std::vector<size_t>& dims, const std::vector<double>& values)
{
    mxArray* array = createArray(mxDOUBLE_CLASS, dims);
    if (array && !values.empty()) {
        // Surplus values are ignored, and elements without a value keep the zero from calloc.
        std::memcpy(array->real, values.data(), std::min(values.size(), array->count) * sizeof(double));
    }
    return array;
}

mxArray* createString(const std::string& text)
{
    mxArray* array = makeArray(mxCHAR_CLASS, {text.empty() ? size_t(0) : size_t(1), text.size()}, mxREAL, false);
    if (!array) return nullptr;
    auto* chars = static_cast<mxChar*>(array->real);
    for (size_t i = 0; i < text.size(); ++i) chars[i] = mxChar(static_cast<unsigned char>(text[i]));
    return array;
}

mxArray* createLogical(bool value)
{
    mxArray* array = makeArray(mxLOGICAL_CLASS, {1, 1}, mxREAL, false);
    if (array) *static_cast<mxLogical*>(array->real) = value;
    return array;
}

mxArray* createStruct(const std::vector<std::string>& names, const std::vector<mxArray*>& values)
{
    mxArray* array = makeStruct(1, 1, names);
    if (!array) {
        // The values belong to this function from the start, so they are destroyed when the struct
        // cannot be made.
        for (mxArray* value : values) mxDestroyArray(value);
        return nullptr;
    }
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) mxSetField(array, 0, names[i].c_str(), values[i]);
    return array;
}

mxArray* createFunctionHandle(long tag)
{
    mxArray* array = makeArray(mxFUNCTION_CLASS, {1, 1}, mxREAL, false);
    if (array) array->tag = tag;
    return array;
}

long functionHandleTag(const mxArray* array) { return array->classId == mxFUNCTION_CLASS ? array->tag : 0; }

void setCallHandler(CallHandler handler, void* context)
{
    callHandler = handler;
    callContext = context;
}

void destroyArray(mxArray* array) { mxDestroyArray(array); }
void setArrayByteLimit(size_t bytes) { arrayByteLimit = bytes; }
void setBlockByteLimit(size_t bytes) { blockByteLimit = bytes; }
long liveArrays() { return arraysAlive; }
long liveBlocks() { return blocksAlive; }
size_t liveBlockBytes() { return blockBytes; }
size_t peakBlockBytes() { return blockBytesPeak; }

void resetAllocations()
{
    // Only the numbering and the peak start afresh. Blocks still held stay counted, so the new
    // peak begins at their total, not at zero.
    allocationsMade = 0;
    allocationToFail = -1;
    blockBytesPeak = blockBytes;
}

long allocationCount() { return allocationsMade; }
void failAllocation(long index) { allocationToFail = index; }

// Each block carries its size in a header of 16 bytes, keeping the payload
// aligned for doubles.
void* allocateBlock(size_t bytes)
{
    // The number is taken before the size is checked, so a request refused for its size still
    // counts as an allocation.
    if (nextAllocationFails()) return nullptr;
    constexpr size_t header = 16;
    if (bytes > blockByteLimit || bytes > SIZE_MAX - header) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes + header));
    if (!raw) return nullptr;
    std::memcpy(raw, &bytes, sizeof bytes);
    ++blocksAlive;
    blockBytes += bytes;
    // The peak follows the payload sizes asked for, without the headers.
    blockBytesPeak = std::max(blockBytesPeak, blockBytes);
    return raw + header;
}

void releaseBlock(void* block)
{
    if (!block) return;
    // The 16 must equal the header in allocateBlock, or both the size read here and the pointer
    // given to free are wrong.
    auto* raw = static_cast<unsigned char*>(block) - 16;
    size_t bytes = 0;
    std::memcpy(&bytes, raw, sizeof bytes);
    --blocksAlive;
    blockBytes -= bytes;
    std::free(raw);
}

size_t printedLength() { return printedText.size(); }

std::string takePrinted()
{
    std::string text;
    text.swap(printedText);
    return text;
}

CallResult call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs)
{
    CallResult result;
    // A MEX function may set its first output even when nlhs is 0, so one slot is there in any
    // case.
    const size_t slots = static_cast<size_t>(std::max(nlhs, 1));
    // One guard slot past the host's slots shows a write beyond them even
    // without a sanitizer.
    auto* guard = reinterpret_cast<mxArray*>(static_cast<uintptr_t>(0x5a5a5a5a));
    std::vector<mxArray*> plhs(slots + 1, nullptr);
    plhs[slots] = guard;
    // Drops text left from before this call, so that the result holds only what this function
    // prints.
    takePrinted();
    raisedWarnings.clear();
    try {
        fn(nlhs, plhs.data(), static_cast<int>(inputs.size()),
           const_cast<const mxArray**>(inputs.data()));
    } catch (const Error& error) {
        result.failed = true;
        result.identifier = error.identifier;
        result.message = error.message;
    }
    // Runs after success and after a caught error alike, so text printed before an error is kept.
    result.printed = takePrinted();
    result.warnings.swap(raisedWarnings);
    raisedWarnings.clear();
    result.wroteBeyondOutputs = plhs[slots] != guard;
    // The guard is not a real array and must go before the outputs are copied, or destroyOutputs
    // would try to free it.
    plhs.resize(slots);
    result.outputs = plhs;
    return result;
}

void destroyOutputs(CallResult& result)
{
    for (mxArray*& output : result.outputs) {
        mxDestroyArray(output);
        // Clearing the slot makes a second destroyOutputs on the same result harmless, as
        // mxDestroyArray ignores null.
        output = nullptr;
    }
}

}  // namespace standin
