/*
 * Turns a finished reconstruction into the host arrays that the gateway returns: the shapes, and
 * on request a struct of everything else. Small builders copy vectors into new arrays and return
 * null when an array cannot be made. The struct builders create all their values first and then
 * hand them to setFields, which settles who owns each one. A null anywhere thus travels up to
 * makeReconstructionOutputs, which gives back what it made and returns false.
 */
#include "reconstructShape/reconstructionOutputs.h"

#include <cstring>
#include <vector>

namespace {

// A numeric array of the given dimensions holding values (as many as it has elements).
mxArray* arrayOf(const std::vector<double>& values, mwSize ndims, const mwSize* dims)
{
    mxArray* array = mxCreateNumericArray(ndims, dims, mxDOUBLE_CLASS, mxREAL);
    if (!array) return nullptr;
    const size_t count = mxGetNumberOfElements(array);
    // Values are copied only if there are enough to fill the array. With fewer, it keeps the zeros
    // it was created with, and with more, the surplus is left out.
    if (count > 0 && values.size() >= count) std::memcpy(mxGetPr(array), values.data(), count * sizeof(double));
    return array;
}

// The values must already lie column by column, as the host stores them: element (r, c) is at r +
// c * rows.
mxArray* matrixOf(const std::vector<double>& values, size_t rows, size_t cols)
{
    const mwSize dims[2] = {mwSize(rows), mwSize(cols)};
    return arrayOf(values, 2, dims);
}

// Rows of six values, one after another, as an n x 6 matrix.
mxArray* rowsOf(const std::vector<double>& rows)
{
    // No rows give a 0 x 6 matrix, and values short of a full row at the end are dropped.
    const size_t n = rows.size() / 6;
    mxArray* array = mxCreateDoubleMatrix(mwSize(n), 6, mxREAL);
    if (!array) return nullptr;
    double* out = mxGetPr(array);
    for (size_t r = 0; r < n; ++r) {
        // The input runs along rows and the host's storage down columns. With n = 2, the value at
        // r = 1, c = 1 moves from rows[7] to out[3].
        for (size_t c = 0; c < 6; ++c) out[r + c * n] = rows[r * 6 + c];
    }
    return array;
}

// Sets each field of the 1 x 1 struct to its value; false when a value is
// missing (the values after it are destroyed, the ones before held by the struct).
bool setFields(mxArray* record, const char* const* names, mxArray* const* values, int count)
{
    // If values[2] of five is null, the record holds 0 and 1, and 3 and 4 are destroyed here. The
    // caller then only has to destroy the record, which frees the fields it holds.
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        if (!values[i]) {
            complete = false;
        } else if (complete) {
            mxSetField(record, 0, names[i], values[i]);
        } else {
            mxDestroyArray(values[i]);
        }
    }
    return complete;
}

mxArray* timingOf(const ReconstructionTiming& t)
{
    static const char* names[] = {"start", "posterior", "basis", "rotations", "total"};
    mxArray* record = mxCreateStructMatrix(1, 1, 5, names);
    if (!record) return nullptr;
    // Names and values are paired by position, so the two lists must keep the same order.
    mxArray* values[5] = {mxCreateDoubleScalar(t.start), mxCreateDoubleScalar(t.posterior),
                          mxCreateDoubleScalar(t.basis), mxCreateDoubleScalar(t.rotations),
                          mxCreateDoubleScalar(t.total)};
    if (!setFields(record, names, values, 5)) {
        mxDestroyArray(record);
        return nullptr;
    }
    return record;
}

mxArray* infoOf(const ReconstructionResult& r, size_t P, size_t F, size_t K)
{
    // A new field needs its name here and its value at the same position in the list below. A name
    // without a value leaves a null there, which makes setFields fail.
    static const char* names[] = {"quaternions", "translations", "basis", "coefficients", "frameRotations",
                                  "cameraTurn", "noiseVariance", "whiteNoiseStd", "temporalCoefficient", "logLikelihood", "evaluations", "gradientSize", "iterations", "converged", "history", "stages",
                                  "start", "path", "startCost", "depthDetermination", "depthExcess",
                                  "depthStd", "shapeStd", "relativeShapeStd", "frameDepthStd", "missing", "timing"};
    const int count = int(sizeof names / sizeof names[0]);
    mxArray* record = mxCreateStructMatrix(1, 1, count, names);
    if (!record) return nullptr;
    // The third dimension is one more than the mode count: K = 2 gives 3 x P x 3.
    const mwSize basisDims[3] = {3, mwSize(P), mwSize(K + 1)};
    const mwSize rotationDims[3] = {3, 3, mwSize(F)};
    const mwSize shapeDims[3] = {3, mwSize(P), mwSize(F)};
    mxArray* values[sizeof names / sizeof names[0]] = {
        matrixOf(r.quaternions, 4, F),
        matrixOf(r.translations, 2, F),
        arrayOf(r.basis, 3, basisDims),
        matrixOf(r.coefficients, K, F),
        arrayOf(r.frameRotations, 3, rotationDims),
        matrixOf(std::vector<double>(r.cameraTurn, r.cameraTurn + 3), 3, 1),
        mxCreateDoubleScalar(r.noiseVariance),
        mxCreateDoubleScalar(r.whiteNoiseStd),
        mxCreateDoubleScalar(r.temporalCoefficient),
        mxCreateDoubleScalar(r.logLikelihood),
        mxCreateDoubleScalar(double(r.evaluations)),
        mxCreateDoubleScalar(r.gradientSize),
        mxCreateDoubleScalar(double(r.iterations)),
        mxCreateLogicalScalar(r.converged),
        rowsOf(r.history),
        rowsOf(r.stages),
        mxCreateString(r.start.c_str()),
        mxCreateString(r.path.c_str()),
        mxCreateDoubleScalar(r.startCost),
        mxCreateDoubleScalar(r.depthDetermination),
        mxCreateDoubleScalar(r.depthExcess),
        mxCreateDoubleScalar(r.depthStd),
        arrayOf(r.shapeStd, 3, shapeDims),
        mxCreateDoubleScalar(r.relativeShapeStd),
        matrixOf(r.frameDepthStd, F, 1),
        mxCreateDoubleScalar(double(r.missing)),
        timingOf(r.timing),
    };
    // A failed timing struct is also a null value here, so it fails the whole record.
    if (!setFields(record, names, values, count)) {
        mxDestroyArray(record);
        return nullptr;
    }
    return record;
}

}  // namespace

// Without wantInfo, *info is left untouched, so the caller must have set it to null beforehand, as
// the gateway does with its zeroed array.
bool makeReconstructionOutputs(const ReconstructionResult& result, int32_t P, int32_t F, int32_t K, bool wantInfo,
                               mxArray** shapes, mxArray** info)
{
    const mwSize shapeDims[3] = {3, mwSize(P), mwSize(F)};
    *shapes = arrayOf(result.shapes, 3, shapeDims);
    if (!*shapes) return false;
    if (wantInfo) {
        *info = infoOf(result, size_t(P), size_t(F), size_t(K));
        if (!*info) {
            // The pointer is cleared after the array is destroyed because the gateway destroys
            // each non-null output on failure, and would otherwise free this one twice.
            mxDestroyArray(*shapes);
            *shapes = nullptr;
            return false;
        }
    }
    return true;
}
