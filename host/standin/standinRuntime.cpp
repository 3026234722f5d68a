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
    bool sparse;
    std::vector<mwSize> dims;
    size_t count;
    void* real;
    void* imag;
};

namespace {

size_t arrayByteLimit = size_t(1) << 30;
size_t blockByteLimit = SIZE_MAX;
long arraysAlive = 0;
long blocksAlive = 0;
size_t blockBytes = 0;
size_t blockBytesPeak = 0;
long allocationsMade = 0;
long allocationToFail = -1;
std::string printedText;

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
    if (__builtin_mul_overflow(count, element, &bytes) || bytes > arrayByteLimit) return nullptr;
    const bool complexData = complexity == mxCOMPLEX && element != 0;
    if (complexData && bytes > arrayByteLimit - bytes) return nullptr;

    auto* array = new mxArray{classId, complexity == mxCOMPLEX, sparse, std::move(dims), count, nullptr, nullptr};
    if (element != 0) {
        array->real = std::calloc(count == 0 ? 1 : count, element);
        if (complexData) array->imag = std::calloc(count == 0 ? 1 : count, element);
        if (!array->real || (complexData && !array->imag)) {
            std::free(array->real);
            std::free(array->imag);
            delete array;
            return nullptr;
        }
    }
    ++arraysAlive;
    return array;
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
    std::free(array->real);
    std::free(array->imag);
    delete array;
    --arraysAlive;
}

int mexPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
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
        std::memcpy(array->real, values.data(), std::min(values.size(), array->count) * sizeof(double));
    }
    return array;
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
    if (nextAllocationFails()) return nullptr;
    constexpr size_t header = 16;
    if (bytes > blockByteLimit || bytes > SIZE_MAX - header) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes + header));
    if (!raw) return nullptr;
    std::memcpy(raw, &bytes, sizeof bytes);
    ++blocksAlive;
    blockBytes += bytes;
    blockBytesPeak = std::max(blockBytesPeak, blockBytes);
    return raw + header;
}

void releaseBlock(void* block)
{
    if (!block) return;
    auto* raw = static_cast<unsigned char*>(block) - 16;
    size_t bytes = 0;
    std::memcpy(&bytes, raw, sizeof bytes);
    --blocksAlive;
    blockBytes -= bytes;
    std::free(raw);
}

std::string takePrinted()
{
    std::string text;
    text.swap(printedText);
    return text;
}

CallResult call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs)
{
    CallResult result;
    const size_t slots = static_cast<size_t>(std::max(nlhs, 1));
    // One guard slot past the host's slots shows a write beyond them even
    // without a sanitizer.
    auto* guard = reinterpret_cast<mxArray*>(static_cast<uintptr_t>(0x5a5a5a5a));
    std::vector<mxArray*> plhs(slots + 1, nullptr);
    plhs[slots] = guard;
    takePrinted();
    try {
        fn(nlhs, plhs.data(), static_cast<int>(inputs.size()),
           const_cast<const mxArray**>(inputs.data()));
    } catch (const Error& error) {
        result.failed = true;
        result.identifier = error.identifier;
        result.message = error.message;
    }
    result.printed = takePrinted();
    result.wroteBeyondOutputs = plhs[slots] != guard;
    plhs.resize(slots);
    result.outputs = plhs;
    return result;
}

void destroyOutputs(CallResult& result)
{
    for (mxArray*& output : result.outputs) {
        mxDestroyArray(output);
        output = nullptr;
    }
}

}  // namespace standin
