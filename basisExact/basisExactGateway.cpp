// [basisVector, spectrum] = basisExact(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows):
// the host binding of basisExactAll.
#include <cstdint>

#include "host/hostApi.h"
#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "basisExact/basisExactAll.h"
#include "host/gatewaySupport.h"

namespace {

const char* const moduleName = "basisExact";

enum { IN_FIRST_COORDS, IN_SECOND_COORDS, IN_COEFF_MEANS, IN_COEFF_MOMENTS, IN_CAMERA_ROWS, IN_COUNT };
enum { OUT_BASIS_VECTOR, OUT_SPECTRUM, OUT_COUNT };

const char* const inputNames[IN_COUNT] = {"firstCoords", "secondCoords", "coeffMeans", "coeffMoments", "cameraRows"};

}  // namespace

// The exact minimum-norm shape basis from the five inputs; see basisExact.m.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Argument counts and classes; inputs past the fifth are ignored.
    if (nrhs < IN_COUNT) {
        raiseHostError(moduleName, notEnoughInputs,
                       "Five inputs are needed: firstCoords (F x P), secondCoords (F x P), coeffMeans (K x F), "
                       "coeffMoments (F*K x K) and cameraRows (2F x 3); got %d.",
                       nrhs);
    }
    if (nlhs > OUT_COUNT) {
        raiseHostError(moduleName, tooManyOutputs,
                       "At most two outputs, basisVector and spectrum, can be returned; %d were requested.", nlhs);
    }
    requireFullDoubles(moduleName, prhs, inputNames, IN_COUNT);

    // The data first: for a complex input Octave builds the separate real
    // part here, and dimensions read before that would be lost with the
    // array's former representation.
    const double* firstData = mxGetPr(prhs[IN_FIRST_COORDS]);
    const double* secondData = mxGetPr(prhs[IN_SECOND_COORDS]);
    const double* meanData = mxGetPr(prhs[IN_COEFF_MEANS]);
    const double* momentData = mxGetPr(prhs[IN_COEFF_MOMENTS]);
    const double* cameraData = mxGetPr(prhs[IN_CAMERA_ROWS]);

    // F and P from firstCoords (F x P).
    char size[128];
    const mxArray* first = prhs[IN_FIRST_COORDS];
    if (mxGetNumberOfDimensions(first) != 2) {
        raiseHostError(moduleName, invalidShape, "firstCoords must be an F x P matrix; it is %s.",
                       sizeText(first, size, sizeof size));
    }
    const mwSize* firstSize = mxGetDimensions(first);
    int32_t F = 0;
    int32_t P = 0;
    if (!hostToCount(firstSize[0], &F) || F > INT32_MAX / 2) {
        raiseHostError(moduleName, tooLarge, "firstCoords has %llu frames (rows); at most %d are supported.",
                       static_cast<unsigned long long>(firstSize[0]), INT32_MAX / 2);
    }
    if (!hostToCount(firstSize[1], &P)) {
        raiseHostError(moduleName, tooLarge, "firstCoords has %llu points (columns); at most %d are supported.",
                       static_cast<unsigned long long>(firstSize[1]), INT32_MAX);
    }
    const uint64_t frames = static_cast<uint64_t>(F);
    if (!isMatrixOf(prhs[IN_SECOND_COORDS], frames, static_cast<uint64_t>(P))) {
        raiseHostError(moduleName, invalidShape, "secondCoords must be F x P = %d x %d, as firstCoords; it is %s.", F,
                       P, sizeText(prhs[IN_SECOND_COORDS], size, sizeof size));
    }

    // K from coeffMeans (K x F); F and K together must leave coeffMoments
    // (F*K x K) within the counts before its size is compared.
    const mxArray* means = prhs[IN_COEFF_MEANS];
    if (mxGetNumberOfDimensions(means) != 2) {
        raiseHostError(moduleName, invalidShape, "coeffMeans must be K x F for F = %d; it is %s.", F,
                       sizeText(means, size, sizeof size));
    }
    int32_t K = 0;
    const mwSize modeRows = mxGetDimensions(means)[0];
    if (!hostToCount(modeRows, &K) || K > INT32_MAX / 3 - 1) {
        raiseHostError(moduleName, tooLarge, "coeffMeans has %llu modes (rows); at most %d are supported.",
                       static_cast<unsigned long long>(modeRows), INT32_MAX / 3 - 1);
    }
    int32_t momentRows = 0;
    if (!countProduct(F, K, &momentRows)) {
        raiseHostError(moduleName, tooLarge, "coeffMoments (F*K x K for F = %d, K = %d) has more rows than supported.",
                       F, K);
    }
    if (static_cast<uint64_t>(mxGetDimensions(means)[1]) != frames) {
        raiseHostError(moduleName, invalidShape, "coeffMeans must be K x F for F = %d; it is %s.", F,
                       sizeText(means, size, sizeof size));
    }
    if (!isMatrixOf(prhs[IN_COEFF_MOMENTS], static_cast<uint64_t>(momentRows), static_cast<uint64_t>(K))) {
        raiseHostError(moduleName, invalidShape,
                       "coeffMoments must be F*K x K = %d x %d for F = %d, K = %d; it is %s.", momentRows, K, F, K,
                       sizeText(prhs[IN_COEFF_MOMENTS], size, sizeof size));
    }
    if (!isMatrixOf(prhs[IN_CAMERA_ROWS], 2 * frames, 3)) {
        raiseHostError(moduleName, invalidShape, "cameraRows must be 2F x 3 = %llu x 3 for F = %d; it is %s.",
                       static_cast<unsigned long long>(2 * frames), F,
                       sizeText(prhs[IN_CAMERA_ROWS], size, sizeof size));
    }

    // The output's length 3P(K+1) and the working memory, within the limits.
    const int32_t n = 3 * (K + 1);
    int32_t outputValues = 0;
    if (!countProduct(P, n, &outputValues)) {
        raiseHostError(moduleName, tooLarge,
                       "basisVector (3P(K+1) values for P = %d, K = %d) has more values than the %d supported.", P, K,
                       INT32_MAX);
    }
    size_t scratchValues = 0;
    size_t scratchBytes = 0;
    if (!basisExactScratchValues(K, &scratchValues) || !sizeProduct(scratchValues, sizeof(double), &scratchBytes)) {
        raiseHostError(moduleName, tooLarge, "The working memory for K = %d has more bytes than supported.", K);
    }

    // The outputs asked for (the first always), then the solve.
    const int wanted = nlhs < 1 ? 1 : nlhs;
    mxArray* outputs[OUT_COUNT] = {};
    outputs[OUT_BASIS_VECTOR] = mxCreateDoubleMatrix(mwSize(outputValues), 1, mxREAL);
    if (!outputs[OUT_BASIS_VECTOR]) outputFailed(moduleName, outputs, OUT_COUNT, "basisVector", 8 * uint64_t(outputValues));
    if (wanted > OUT_SPECTRUM) {
        outputs[OUT_SPECTRUM] = mxCreateDoubleMatrix(mwSize(n), 1, mxREAL);
        if (!outputs[OUT_SPECTRUM]) outputFailed(moduleName, outputs, OUT_COUNT, "spectrum", 8 * uint64_t(n));
    }
    if (!basisExactAll(firstData, secondData, meanData, momentData, cameraData, F, P, K,
                       mxGetPr(outputs[OUT_BASIS_VECTOR]),
                       outputs[OUT_SPECTRUM] ? mxGetPr(outputs[OUT_SPECTRUM]) : nullptr)) {
        outputFailed(moduleName, outputs, OUT_COUNT, "the working memory (with about as much again for the eigen-decomposition)",
                     uint64_t(scratchBytes));
    }

    // The host gives room for max(nlhs, 1) outputs: exactly those are stored.
    for (int out = 0; out < wanted; ++out) plhs[out] = outputs[out];
}
