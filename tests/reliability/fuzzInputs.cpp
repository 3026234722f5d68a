#include "tests/reliability/fuzzInputs.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

// Byte layout of one call (each field one byte unless noted):
//   head      bits 0-2: nlhs; high nibble 15: an allocation fails, its index
//             (mod 64) in the next byte
//   count     bits 0-2: nrhs
//   per input
//     class   low nibble: 0-8 double, 9 single, 10 int32, 11 logical,
//             12 char, 13 cell, 14 struct, 15 sparse double; bit 4: complex
//     ndims   1 + byte mod 5
//     dims    one byte each: below 192 a small size (byte mod 12), below 240
//             a medium one (12 + 4 * (byte - 192)), else a huge one
//     values  (full double arrays only) 1 + byte mod 32 values, repeated
//             over the whole array; each value one byte (a special value, a
//             small multiple of 1/8) or, from 240 on, 8 raw bytes
uint8_t takeFuzzByte(FuzzBytes* reader)
{
    return reader->next < reader->size ? reader->data[reader->next++] : 0;
}

namespace {

// Sizes a host may be handed: at and around the 31- and 32-bit limits (where
// a count or a byte size wraps), 2^40, and near SIZE_MAX.
constexpr uint64_t hugeSizes[16] = {
    uint64_t(1) << 16,   uint64_t(1) << 20,         uint64_t(INT32_MAX),      uint64_t(1) << 31,
    (uint64_t(1) << 31) + 1, uint64_t(UINT32_MAX),  uint64_t(1) << 32,        (uint64_t(1) << 32) + 1,
    uint64_t(1) << 40,   uint64_t(1) << 62,         1431655766,  // ceil(2^32 / 3)
    uint64_t(3) << 30,   uint64_t(SIZE_MAX) / 8,    uint64_t(SIZE_MAX) / 2,   uint64_t(SIZE_MAX) - 1,
    uint64_t(SIZE_MAX),
};

size_t takeDimension(FuzzBytes* reader)
{
    const uint8_t b = takeFuzzByte(reader);
    if (b < 192) return b % 12;
    if (b < 240) return 12 + 4 * size_t(b - 192);
    const uint64_t huge = hugeSizes[b - 240];
    return huge > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(huge);
}

}  // namespace

double takeFuzzValue(FuzzBytes* reader)
{
    static const double specials[16] = {
        std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 0.0, -0.0,
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        DBL_MIN, 1e-300, -1e-300, 1e300, -1e300, 1e200, -1e200, DBL_MAX, -DBL_MAX,
    };
    const uint8_t b = takeFuzzByte(reader);
    if (b < 16) return specials[b];
    if (b < 240) return (double(b) - 128.0) / 8.0;
    uint8_t raw[8];
    for (uint8_t& r : raw) r = takeFuzzByte(reader);
    double value;
    std::memcpy(&value, raw, sizeof value);
    return value;
}

namespace {

void fillValues(FuzzBytes* reader, mxArray* array)
{
    double* real = mxGetPr(array);
    if (!real) return;
    double* imag = mxGetPi(array);
    const size_t count = mxGetNumberOfElements(array);
    const size_t distinct = 1 + takeFuzzByte(reader) % 32;
    double values[32];
    for (size_t v = 0; v < distinct; ++v) values[v] = takeFuzzValue(reader);
    for (size_t i = 0; i < count; ++i) {
        real[i] = values[i % distinct];
        if (imag) imag[i] = values[(i + 1) % distinct];
    }
}

}  // namespace

mxArray* takeFuzzArray(FuzzBytes* reader)
{
    const uint8_t classByte = takeFuzzByte(reader);
    const int kind = classByte & 15;
    const bool complex = (classByte & 16) != 0;
    mxClassID classId = mxDOUBLE_CLASS;
    bool sparse = false;
    switch (kind) {
    case 9: classId = mxSINGLE_CLASS; break;
    case 10: classId = mxINT32_CLASS; break;
    case 11: classId = mxLOGICAL_CLASS; break;
    case 12: classId = mxCHAR_CLASS; break;
    case 13: classId = mxCELL_CLASS; break;
    case 14: classId = mxSTRUCT_CLASS; break;
    case 15: sparse = true; break;
    default: break;
    }
    const bool numeric = classId == mxDOUBLE_CLASS || classId == mxSINGLE_CLASS || classId == mxINT32_CLASS;
    const size_t ndims = 1 + takeFuzzByte(reader) % 5;
    std::vector<size_t> dims(ndims);
    for (size_t& d : dims) d = takeDimension(reader);
    mxArray* array = standin::createArray(classId, dims, complex && numeric ? mxCOMPLEX : mxREAL, sparse);
    if (array) fillValues(reader, array);
    return array;
}

void decodeFuzzCall(const uint8_t* data, size_t size, int* nlhs, std::vector<mxArray*>* inputs, long* failIndex)
{
    FuzzBytes reader{data, size, 0};
    const uint8_t head = takeFuzzByte(&reader);
    *nlhs = head & 7;
    *failIndex = (head >> 4) == 15 ? takeFuzzByte(&reader) % 64 : -1;
    const int nrhs = takeFuzzByte(&reader) & 7;
    inputs->clear();
    for (int i = 0; i < nrhs; ++i) {
        mxArray* array = takeFuzzArray(&reader);
        if (array) inputs->push_back(array);
    }
}

void destroyFuzzInputs(std::vector<mxArray*>* inputs)
{
    for (mxArray* array : *inputs) standin::destroyArray(array);
    inputs->clear();
}
