#include "tests/reliability/reconstructionFuzzInputs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tests/reliability/fuzzInputs.h"

// Byte layout of one call (each field one byte unless noted; missing bytes
// read as 0, which gives a well-formed call of 0 x 0 tracks):
//   head      bits 0-1: nlhs; bits 2-3: 3 inputs (0, 1), the first two (2),
//             or a fourth of any kind (3); high nibble 15: an allocation
//             fails, its index (mod 64) in the next byte
//   W         mode mod 4: 0, 1 tracks of a turning, bending shape (P, F,
//             turn, bend, scale, then up to 15 spliced values: index in
//             two bytes and a value); 2 tracks of values from the bytes
//             (P, F, then as the generic decoder's values); 3 any array
//   K         mod 8: 0-3 a double 0..5; 4 any double value; 5 single,
//             int32 or logical 0..5; 6 any array; 7 a double 0..12
//   options   from 248 on any array, else a struct, each field in turn:
//             below 224 a value made for that field (its own bytes, see
//             optionValue), below 248 any array, else the field is missing
namespace {

const char* const optionNames[] = {"maxIterations", "tolerance",   "display",      "start",
                                   "starts",        "seed",        "outputFcn",    "quaternions",
                                   "coarseToFine",  "temporalPrior", "acceleration", "objectFrame",
                                   "undeterminedDepth"};
const int optionCount = int(sizeof optionNames / sizeof optionNames[0]);

// Tracks of P points in F frames: a shape turning about the vertical axis by
// turn radians a frame and bending by bend, scaled by scale.
mxArray* shapeTracks(size_t P, size_t F, double turn, double bend, double scale)
{
    std::vector<double> W(2 * P * F);
    for (size_t f = 0; f < F; ++f) {
        const double angle = turn * double(f);
        for (size_t p = 0; p < P; ++p) {
            const double x = std::sin(1.7 * double(p) + 0.3), y = std::cos(2.3 * double(p * p) + 1.1);
            const double z = std::sin(0.9 * double(p * p) + 2.0) + bend * std::sin(0.5 * double(f)) * x;
            W[2 * (f * P + p)] = scale * (std::cos(angle) * x + std::sin(angle) * z);
            W[2 * (f * P + p) + 1] = scale * y;
        }
    }
    return standin::createDouble({2, P, F}, W);
}

mxArray* takeTracks(FuzzBytes* bytes, size_t* framesOut)
{
    const uint8_t mode = takeFuzzByte(bytes) % 4;
    if (mode == 3) {
        *framesOut = takeFuzzByte(bytes) % 11;
        return takeFuzzArray(bytes);
    }
    const size_t P = takeFuzzByte(bytes) % 13, F = takeFuzzByte(bytes) % 11;
    *framesOut = F;
    if (mode == 2) {
        mxArray* W = standin::createDouble({2, P, F});
        double* w = mxGetPr(W);
        const size_t distinct = 1 + takeFuzzByte(bytes) % 32;
        double values[32];
        for (size_t v = 0; v < distinct; ++v) values[v] = takeFuzzValue(bytes);
        for (size_t i = 0; i < 2 * P * F; ++i) w[i] = values[(i * 7 + i / distinct) % distinct];
        return W;
    }
    const double turn = double(takeFuzzByte(bytes)) / 128.0;
    const double bend = double(takeFuzzByte(bytes)) / 64.0;
    const uint8_t scaleByte = takeFuzzByte(bytes);
    const double scale = scaleByte < 128 ? 1.0 : takeFuzzValue(bytes);
    mxArray* W = shapeTracks(P, F, turn, bend, scale);
    double* w = mxGetPr(W);
    const int splices = takeFuzzByte(bytes) % 16;
    for (int s = 0; s < splices; ++s) {
        const size_t index = size_t(takeFuzzByte(bytes)) + 256 * size_t(takeFuzzByte(bytes));
        const double value = takeFuzzValue(bytes);
        if (P * F > 0) w[index % (2 * P * F)] = value;
    }
    return W;
}

// A 1 x 1 array of the class with the value (cast to it).
mxArray* scalarOfClass(mxClassID classId, double value)
{
    mxArray* array = standin::createArray(classId, {1, 1});
    if (!array) return nullptr;
    if (classId == mxSINGLE_CLASS) {
        *static_cast<float*>(mxGetData(array)) = float(value);
    } else if (classId == mxINT32_CLASS) {
        *static_cast<int32_t*>(mxGetData(array)) = int32_t(value);
    } else if (classId == mxLOGICAL_CLASS) {
        *mxGetLogicals(array) = value != 0;
    } else {
        *mxGetPr(array) = value;
    }
    return array;
}

mxArray* takeModeCount(FuzzBytes* bytes)
{
    const uint8_t kind = takeFuzzByte(bytes) % 8;
    const uint8_t b = takeFuzzByte(bytes);
    static const mxClassID otherClasses[] = {mxSINGLE_CLASS, mxINT32_CLASS, mxLOGICAL_CLASS};
    switch (kind) {
    case 4: return standin::createDouble({1, 1}, {takeFuzzValue(bytes)});
    case 5: return scalarOfClass(otherClasses[b % 3], double((b / 3) % 6));
    case 6: return takeFuzzArray(bytes);
    case 7: return standin::createDouble({1, 1}, {double(b % 13)});
    default: return standin::createDouble({1, 1}, {double(b % 6)});
    }
}

mxArray* doubleScalar(double value) { return standin::createDouble({1, 1}, {value}); }

// A byte below 128 picks one of the usual values, else the value is any.
mxArray* takeNumber(FuzzBytes* bytes, const double* usual, int usualCount)
{
    const uint8_t b = takeFuzzByte(bytes);
    return doubleScalar(b < 128 ? usual[b % usualCount] : takeFuzzValue(bytes));
}

mxArray* takeText(FuzzBytes* bytes, const char* const* texts)
{
    return standin::createString(texts[takeFuzzByte(bytes) % 8]);
}

mxArray* takeFlag(FuzzBytes* bytes)
{
    switch (takeFuzzByte(bytes) % 6) {
    case 0: return standin::createLogical(true);
    case 1: return standin::createLogical(false);
    case 2: return doubleScalar(0);
    case 3: return doubleScalar(1);
    case 4: return doubleScalar(2);
    default: return doubleScalar(takeFuzzValue(bytes));
    }
}

// Unit quaternions of F frames turning about axes from the bytes, or their
// values from the bytes, or arrays of other sizes.
mxArray* takeQuaternions(FuzzBytes* bytes, size_t F)
{
    const uint8_t kind = takeFuzzByte(bytes) % 8;
    if (kind == 0) return standin::createDouble({0, 0});
    if (kind == 3) {
        const size_t rows = takeFuzzByte(bytes) % 6, cols = takeFuzzByte(bytes) % 12;
        return standin::createDouble({rows, cols}, std::vector<double>(rows * cols, 0.5));
    }
    if (kind == 4) return standin::createDouble({4, F, 2}, std::vector<double>(8 * F, 0.5));
    std::vector<double> q(4 * F);
    if (kind == 2) {
        const size_t distinct = 1 + takeFuzzByte(bytes) % 8;
        double values[8];
        for (size_t v = 0; v < distinct; ++v) values[v] = takeFuzzValue(bytes);
        for (size_t i = 0; i < q.size(); ++i) q[i] = values[i % distinct];
        return standin::createDouble({4, F}, q);
    }
    const double turn = double(takeFuzzByte(bytes)) / 64.0;
    const double axis[3] = {double(takeFuzzByte(bytes) % 3), 1.0, double(takeFuzzByte(bytes) % 5) - 2.0};
    const double axisNorm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (size_t f = 0; f < F; ++f) {
        const double half = kind == 5 ? 0.0 : 0.5 * turn * double(f);
        q[4 * f] = std::cos(half);
        for (int i = 0; i < 3; ++i) q[4 * f + 1 + i] = std::sin(half) * axis[i] / axisNorm;
    }
    if (kind >= 6 && F > 0) q[takeFuzzByte(bytes) % (4 * F)] = takeFuzzValue(bytes);
    return standin::createDouble({4, F}, q);
}

mxArray* takeOutputFcn(FuzzBytes* bytes)
{
    const uint8_t b = takeFuzzByte(bytes);
    if (b % 4 < 2) return standin::createDouble({0, 0});
    const FuzzOutputFcn behaviour = FuzzOutputFcn(takeFuzzByte(bytes) % int(FuzzOutputFcn::count));
    return standin::createFunctionHandle(outputFcnTag(behaviour, 1 + takeFuzzByte(bytes) % 40));
}

// The value of option number field made for it, valid or not.
mxArray* optionValue(FuzzBytes* bytes, int field, size_t F)
{
    static const double iterations[] = {5, 0, 1, 30};
    static const double tolerances[] = {1e-5, 0, 1e-2, 1e-12};
    static const char* const displays[] = {"off", "final", "iter", "", "of", "offf", "Iter", "finalfinalfinalfinal"};
    static const char* const startModes[] = {"auto", "nonrigid", "rigid", "", "rigidx", "Auto", "r", "nonrigid  "};
    static const char* const objectFrames[] = {"steadyCamera", "leastDeformation", "model", "steadyCamera",
                                               "leastdeformation", "Model", "", "steadyCamerasteadyCamera"};
    static const char* const depthChoices[] = {"zero", "estimated", "zero", "estimated", "", "Zero", "z", "zeros"};
    static const double starts[] = {1, 2, 3, 0};
    static const double seeds[] = {1, 0, 7, 123456789};
    switch (field) {
    case 0: return takeNumber(bytes, iterations, 4);
    case 1: return takeNumber(bytes, tolerances, 4);
    case 2: return takeText(bytes, displays);
    case 3: return takeText(bytes, startModes);
    case 4: return takeNumber(bytes, starts, 4);
    case 5: return takeNumber(bytes, seeds, 4);
    case 6: return takeOutputFcn(bytes);
    case 7: return takeQuaternions(bytes, F);
    case 11: return takeText(bytes, objectFrames);
    case 12: return takeText(bytes, depthChoices);
    default: return takeFlag(bytes);
    }
}

// Every element of a full double array above cap becomes cap (NaN stays).
void capValues(mxArray* array, double cap)
{
    if (!array || !mxIsDouble(array) || mxIsSparse(array)) return;
    double* values = mxGetPr(array);
    const size_t count = mxGetNumberOfElements(array);
    for (size_t i = 0; values && i < count; ++i) {
        if (values[i] > cap) values[i] = cap;
    }
}

mxArray* takeOptions(FuzzBytes* bytes, size_t F)
{
    if (takeFuzzByte(bytes) >= 248) return takeFuzzArray(bytes);
    std::vector<std::string> names;
    std::vector<mxArray*> values;
    for (int field = 0; field < optionCount; ++field) {
        const uint8_t b = takeFuzzByte(bytes);
        if (b >= 248) continue;
        mxArray* value = b < 224 ? optionValue(bytes, field, F) : takeFuzzArray(bytes);
        if (field == 0) capValues(value, 30);
        if (field == 4) capValues(value, 3);
        names.push_back(optionNames[field]);
        values.push_back(value);
    }
    return standin::createStruct(names, values);
}

}  // namespace

long outputFcnTag(FuzzOutputFcn behaviour, int stopAt) { return long(behaviour) * 256 + stopAt; }
FuzzOutputFcn outputFcnBehaviour(long tag) { return FuzzOutputFcn(tag / 256); }
int outputFcnStopAt(long tag) { return int(tag % 256); }

void decodeReconstructionCall(const uint8_t* data, size_t size, ReconstructionFuzzCall* call)
{
    FuzzBytes bytes{data, size, 0};
    const uint8_t head = takeFuzzByte(&bytes);
    call->nlhs = head & 3;
    call->failIndex = (head >> 4) == 15 ? takeFuzzByte(&bytes) % 64 : -1;
    size_t F = 0;
    mxArray* args[4] = {takeTracks(&bytes, &F), nullptr, nullptr, nullptr};
    args[1] = takeModeCount(&bytes);
    args[2] = takeOptions(&bytes, F);
    const int inputs = ((head >> 2) & 3) == 2 ? 2 : ((head >> 2) & 3) == 3 ? 4 : 3;
    if (inputs == 4) args[3] = takeFuzzArray(&bytes);
    call->inputs.clear();
    for (int i = 0; i < 4; ++i) {
        if (i < inputs && args[i]) {
            call->inputs.push_back(args[i]);
        } else if (args[i]) {
            standin::destroyArray(args[i]);
        }
    }
}
