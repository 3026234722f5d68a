#include "basis/solveShapeBasis.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basis/assembleNormalEquations.h"
#include "basis/rowMatrix.h"
#include "basis/solveBlockCG.h"
#include "host/hostCounts.h"

namespace {

constexpr int32_t iterationLimit = 1000;
constexpr double tolerance = 1e-9;
constexpr double warningThreshold = 0.01;

// Records a failure for the caller and returns nullptr.
mxArray* fail(HostErrorKind* errorKind, char* message, size_t messageSize, HostErrorKind kind,
              const char* format, ...) __attribute__((format(printf, 5, 6)));

mxArray* fail(HostErrorKind* errorKind, char* message, size_t messageSize, HostErrorKind kind,
              const char* format, ...)
{
    *errorKind = kind;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, messageSize, format, args);
    va_end(args);
    return nullptr;
}

void releaseAll(RowMatrix* matrices, int count)
{
    for (int i = 0; i < count; ++i) {
        releaseMatrix(matrices[i]);
        matrices[i] = nullptr;
    }
}

// The next value of the process's generator reduced uniformly to 0 .. 32767:
// draws at or above the largest multiple of 32768 are drawn again (none is,
// when RAND_MAX + 1 is such a multiple), and the rest are divided down, so
// the high bits of the draw are kept.
int32_t nextRandom15()
{
    constexpr unsigned long long range = static_cast<unsigned long long>(RAND_MAX) + 1;
    constexpr unsigned long long limit = range - range % 32768;
    constexpr unsigned long long divisor = limit / 32768;
    unsigned long long draw = 0;
    do {
        draw = static_cast<unsigned long long>(std::rand());
    } while (draw >= limit);
    return static_cast<int32_t>(draw / divisor);
}

// Values below this magnitude have squares below the normal range.
constexpr double smallestSquarable = 0x1p-511;

// The largest magnitude among the first rows x cols entries of matrix into
// *largest (0 when there are none); false when one of them is not finite.
bool largestMagnitude(RowMatrix matrix, int32_t rows, int32_t cols, double* largest)
{
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const double magnitude = std::fabs(matrix[r][c]);
            if (!std::isfinite(magnitude)) return false;
            if (magnitude > *largest) *largest = magnitude;
        }
    }
    return true;
}

// The exponent e for which 2^e brings a largest magnitude below
// smallestSquarable into [0.5, 1); 0 for any other, and for 0.
int tinyScaleExponent(double largest)
{
    if (largest == 0.0 || largest >= smallestSquarable) return 0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return -exponent;
}

// The first rows x cols entries of matrix times 2^exponent (exact).
void scaleEntries(RowMatrix matrix, int32_t rows, int32_t cols, int exponent)
{
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) matrix[r][c] = std::ldexp(matrix[r][c], exponent);
    }
}

}  // namespace

const char* basisInputName(int position)
{
    switch (position) {
    case IN_FIRST_COORDS: return "firstCoords";
    case IN_SECOND_COORDS: return "secondCoords";
    case IN_COEFF_MEANS: return "coeffMeans";
    case IN_COEFF_MOMENTS: return "coeffMoments";
    case IN_CAMERA_ROWS: return "cameraRows";
    default: return "input";
    }
}

mxArray* solveShapeBasis(const mxArray* firstCoords, const mxArray* secondCoords, const mxArray* coeffMeans,
                         const mxArray* coeffMoments, const mxArray* cameraRows, HostErrorKind* errorKind,
                         char* message, size_t messageSize)
{
    const mxArray* inputs[IN_END] = {firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows};

    // Import all five before looking at any result, so that each input that
    // is not two-dimensional prints its own notice.
    RowMatrix imported[IN_END] = {};
    int32_t rows[IN_END] = {};
    int32_t cols[IN_END] = {};
    for (int i = 0; i < IN_END; ++i) imported[i] = importMatrix(inputs[i], &rows[i], &cols[i]);
    for (int i = 0; i < IN_END; ++i) {
        if (imported[i]) continue;
        releaseAll(imported, IN_END);
        const mwSize dimensions = mxGetNumberOfDimensions(inputs[i]);
        if (dimensions != 2) {
            return fail(errorKind, message, messageSize, invalidShape,
                        "%s (input %d) must be a 2-D matrix, but has %d dimensions", basisInputName(i), i + 1,
                        static_cast<int>(dimensions));
        }
        int32_t m = 0;
        int32_t nCols = 0;
        size_t bytes = 0;
        if (!hostToCount(mxGetM(inputs[i]), &m) || !hostToCount(mxGetN(inputs[i]), &nCols)
            || !matrixByteSize(m, nCols, &bytes)) {
            return fail(errorKind, message, messageSize, tooLarge,
                        "%s (input %d) has more rows, columns or bytes than a copy can hold", basisInputName(i),
                        i + 1);
        }
        return fail(errorKind, message, messageSize, outOfMemory,
                    "out of memory: copying %s (input %d) needs %zu bytes", basisInputName(i), i + 1, bytes);
    }

    // Sizes: F frames and P points from input 1, K modes from input 3.
    const int32_t F = rows[IN_FIRST_COORDS];
    const int32_t P = cols[IN_FIRST_COORDS];
    const int32_t K = rows[IN_COEFF_MEANS];
    const int64_t F64 = F;
    const int64_t K64 = K;

    // Every entry the assembly reads must exist; frames without points have
    // nothing to solve for.
    if (F >= 1 && P == 0) {
        releaseAll(imported, IN_END);
        return fail(errorKind, message, messageSize, invalidShape,
                    "firstCoords (input 1) must have at least one column (point) when it has rows (frames); "
                    "it is %d x 0", F);
    }
    // Least shape of inputs 2 to 5, and whether the assembly reads them at all.
    const int64_t needRows[IN_END] = {F64, F64, K64, F64 * K64, 2 * F64};
    const int64_t needCols[IN_END] = {P, P, F64, K64, 3};
    const bool read[IN_END] = {true, F >= 1, F >= 1 && K >= 1, F >= 1 && K >= 1, F >= 1};
    const char* const shape[IN_END] = {"F x P", "F x P", "K x F", "F*K x K", "2F x 3"};
    for (int i = IN_SECOND_COORDS; i < IN_END; ++i) {
        if (read[i] && (rows[i] < needRows[i] || cols[i] < needCols[i])) {
            releaseAll(imported, IN_END);
            return fail(errorKind, message, messageSize, invalidShape,
                        "%s (input %d) must be at least %s = %lld x %lld for F = %d, P = %d, K = %d; it is %d x %d",
                        basisInputName(i), i + 1, shape[i], static_cast<long long>(needRows[i]),
                        static_cast<long long>(needCols[i]), F, P, K, rows[i], cols[i]);
        }
    }

    // n = 3P(K + 1) unknowns and the 3(K + 1) rows of the point block, in 32 bits;
    // every matrix of the call must have a representable byte size.
    int32_t blockOrder = 0;
    int32_t pointRows = 0;
    int32_t n = 0;
    size_t blockBytes = 0;
    size_t vectorBytes = 0;
    size_t momentBytes = 0;
    if (K == INT32_MAX || !countProduct(K + 1, 3, &blockOrder)
        || !countProduct(P, 3, &pointRows) || !countProduct(pointRows, K + 1, &n)
        || !matrixByteSize(blockOrder, blockOrder, &blockBytes) || !matrixByteSize(1, n, &vectorBytes)
        || !matrixByteSize(K + 1, K + 1, &momentBytes)) {
        releaseAll(imported, IN_END);
        return fail(errorKind, message, messageSize, tooLarge,
                    "the problem is too large: 3*P*(K+1) = %lld unknowns for P = %d, K = %d (at most %d)",
                    3LL * P * (K64 + 1), P, K, INT32_MAX);
    }

    // With no points there are no unknowns and nothing reads the point
    // block, so it is not formed: its 9(K + 1)^2 doubles would be spent on
    // nothing, and a K taken from an empty input could exhaust the host.
    if (n == 0) {
        blockOrder = 0;
        matrixByteSize(0, 0, &blockBytes);
    }

    // Units. The solve resolves the basis to about 1e-16 of its start
    // vector's size (entries in [0, 1]) and forms squares of the camera rows
    // (the Gram blocks) and of the residuals. Camera rows, or image
    // coordinates, whose largest magnitude lies below 2^-511 would leave the
    // normal equations at zero or the basis to rounding error, with no
    // notice. Such an input is brought to unit size by a power of two
    // (exact), which changes only the units of the basis: cameras times 2^a
    // and coordinates times 2^b give the basis times 2^(b - a), undone on
    // the result. Every other input, and any call with a camera row or
    // coordinate that is not finite, is solved exactly as given.
    double largestCamera = 0.0;
    double largestCoordinate = 0.0;
    int cameraExponent = 0;
    int coordinateExponent = 0;
    if (largestMagnitude(imported[IN_CAMERA_ROWS], 2 * F, 3, &largestCamera)
        && largestMagnitude(imported[IN_FIRST_COORDS], F, P, &largestCoordinate)
        && largestMagnitude(imported[IN_SECOND_COORDS], F, P, &largestCoordinate)) {
        cameraExponent = tinyScaleExponent(largestCamera);
        coordinateExponent = tinyScaleExponent(largestCoordinate);
    }
    if (cameraExponent != 0) scaleEntries(imported[IN_CAMERA_ROWS], 2 * F, 3, cameraExponent);
    if (coordinateExponent != 0) {
        scaleEntries(imported[IN_FIRST_COORDS], F, P, coordinateExponent);
        scaleEntries(imported[IN_SECOND_COORDS], F, P, coordinateExponent);
    }

    // The normal equations: the point block T and the right-hand side.
    RowMatrix normalMatrix = newZeroMatrix(blockOrder, blockOrder);
    RowMatrix normalRhs = normalMatrix ? newZeroMatrix(1, n) : nullptr;
    if (!normalRhs) {
        releaseMatrix(normalMatrix);
        releaseAll(imported, IN_END);
        return fail(errorKind, message, messageSize, outOfMemory,
                    "out of memory: the normal equations need %zu bytes", blockBytes + vectorBytes);
    }

    const size_t missing = assembleNormalEquations(imported[IN_FIRST_COORDS], imported[IN_SECOND_COORDS],
                                                   imported[IN_COEFF_MEANS], imported[IN_COEFF_MOMENTS],
                                                   imported[IN_CAMERA_ROWS], F, P, K, normalMatrix, normalRhs);
    releaseAll(imported, IN_END);
    if (missing != 0) {
        releaseMatrix(normalMatrix);
        releaseMatrix(normalRhs);
        return fail(errorKind, message, messageSize, outOfMemory,
                    "out of memory: a working matrix of the assembly needs %zu bytes", missing);
    }

    // Start vector: the mean-shape block H_0 from the process's generator
    // (never seeded here), the mode blocks at 0.0.
    RowMatrix basisVector = newZeroMatrix(1, n);
    if (!basisVector) {
        releaseMatrix(normalMatrix);
        releaseMatrix(normalRhs);
        return fail(errorKind, message, messageSize, outOfMemory,
                    "out of memory: the solution vector needs %zu bytes", vectorBytes);
    }
    for (int32_t i = 0; i < pointRows; ++i) basisVector[0][i] = nextRandom15() / 32767.0;

    const double residual = solveBlockCG(n, normalMatrix, normalRhs, iterationLimit, tolerance, K, basisVector);
    releaseMatrix(normalMatrix);
    releaseMatrix(normalRhs);
    if (residual == -1.0) {
        releaseMatrix(basisVector);
        return fail(errorKind, message, messageSize, outOfMemory,
                    "out of memory: the solver's three working vectors need %zu bytes each", vectorBytes);
    }
    // A residual that is not a number is a failed solve too. The residual
    // judged is that of the solve in the units it ran in; a solve that could
    // not take a step returns its start vector as it is.
    if (!(residual <= warningThreshold)) mexPrintf("Large CG error\n");
    const int resultExponent = cameraExponent - coordinateExponent;
    if (resultExponent != 0 && std::isfinite(residual)) {
        for (int32_t i = 0; i < n; ++i) basisVector[0][i] = std::ldexp(basisVector[0][i], resultExponent);
    }

    mxArray* result = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
    if (!result) {
        releaseMatrix(basisVector);
        return fail(errorKind, message, messageSize, outOfMemory,
                    "out of memory: the %d x 1 result needs %zu bytes", n,
                    static_cast<size_t>(n) * sizeof(double));
    }
    if (n > 0) std::memcpy(mxGetPr(result), basisVector[0], static_cast<size_t>(n) * sizeof(double));
    releaseMatrix(basisVector);
    return result;
}
