// [coeffMeans, coeffMoments, residuals, filled] = modePosterior(W, cameraRows, basis, noiseVariance, translations):
// the host binding of modePosteriorAll.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host/hostApi.h"
#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "reconstructShape/modePosteriorAll.h"

namespace {

const char* const moduleName = "modePosterior";

enum { IN_W, IN_CAMERA_ROWS, IN_BASIS, IN_NOISE_VARIANCE, IN_TRANSLATIONS, IN_COUNT };
enum { OUT_COEFF_MEANS, OUT_COEFF_MOMENTS, OUT_RESIDUALS, OUT_FILLED, OUT_COUNT };

const char* const inputNames[IN_COUNT] = {"W", "cameraRows", "basis", "noiseVariance", "translations"};

// text <- the dimensions of the array as "a x b x c", for messages; returns text.
const char* sizeText(const mxArray* array, char* text, size_t size)
{
    const mwSize ndims = mxGetNumberOfDimensions(array);
    const mwSize* dims = mxGetDimensions(array);
    size_t used = 0;
    text[0] = '\0';
    for (mwSize d = 0; d < ndims && used < size; ++d) {
        const int written = std::snprintf(text + used, size - used, d == 0 ? "%llu" : " x %llu",
                                          static_cast<unsigned long long>(dims[d]));
        if (written < 0) break;
        used += size_t(written);
    }
    return text;
}

// True when the array is rows x cols (two dimensions).
bool isMatrixOf(const mxArray* array, uint64_t rows, uint64_t cols)
{
    const mwSize* dims = mxGetDimensions(array);
    return mxGetNumberOfDimensions(array) == 2 && static_cast<uint64_t>(dims[0]) == rows &&
           static_cast<uint64_t>(dims[1]) == cols;
}

// Destroys the outputs made so far, then raises outOfMemory for `name`.
[[noreturn]] void outputFailed(mxArray* const* outputs, const char* name, uint64_t bytes)
{
    for (int out = 0; out < OUT_COUNT; ++out) {
        if (outputs[out]) mxDestroyArray(outputs[out]);
    }
    raiseHostError(moduleName, outOfMemory, "Out of memory: %s needs %llu bytes.", name,
                   static_cast<unsigned long long>(bytes));
}

}  // namespace

// The four per-frame statistics of the mode coefficients from the five inputs; see modePosterior.m.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Argument counts and classes; inputs past the fifth are ignored.
    if (nrhs < IN_COUNT) {
        raiseHostError(moduleName, notEnoughInputs,
                       "Five inputs are needed: W (2 x P x F), cameraRows (2F x 3), basis (3 x P x (K+1)), "
                       "noiseVariance and translations (2 x F); got %d.",
                       nrhs);
    }
    if (nlhs > OUT_COUNT) {
        raiseHostError(moduleName, tooManyOutputs,
                       "At most four outputs, coeffMeans, coeffMoments, residuals and filled, can be returned; "
                       "%d were requested.",
                       nlhs);
    }
    for (int in = 0; in < IN_COUNT; ++in) {
        if (!hostIsFullDouble(prhs[in])) {
            raiseHostError(moduleName, invalidInput, "%s must be a full double array, not %s.", inputNames[in],
                           hostClassDescription(prhs[in]));
        }
    }

    // The data first: for a complex input Octave builds the separate real
    // part here, and dimensions read before that would be lost with the
    // array's former representation.
    const double* wData = mxGetPr(prhs[IN_W]);
    const double* cameraData = mxGetPr(prhs[IN_CAMERA_ROWS]);
    const double* basisData = mxGetPr(prhs[IN_BASIS]);
    const double* varianceData = mxGetPr(prhs[IN_NOISE_VARIANCE]);
    const double* translationData = mxGetPr(prhs[IN_TRANSLATIONS]);

    // P and F from W: 2 x P (one frame) or 2 x P x F.
    char size[128];
    const mxArray* W = prhs[IN_W];
    const mwSize* wSize = mxGetDimensions(W);
    if (wSize[0] != 2) {
        raiseHostError(moduleName, invalidShape, "W must have two rows (2 x P x F); it is %s.", sizeText(W, size, sizeof size));
    }
    if (mxGetNumberOfDimensions(W) > 3) {
        raiseHostError(moduleName, invalidShape, "W must be 2 x P x F; it is %s.", sizeText(W, size, sizeof size));
    }
    int32_t P = 0;
    int32_t F = 1;
    if (!hostToCount(wSize[1], &P)) {
        raiseHostError(moduleName, tooLarge, "W has %llu points (columns); at most %d are supported.",
                       static_cast<unsigned long long>(wSize[1]), INT32_MAX);
    }
    if (mxGetNumberOfDimensions(W) == 3 && (!hostToCount(wSize[2], &F) || F > INT32_MAX / 2)) {
        raiseHostError(moduleName, tooLarge, "W has %llu frames (third dimension); at most %d are supported.",
                       static_cast<unsigned long long>(wSize[2]), INT32_MAX / 2);
    }

    // cameraRows 2F x 3; basis 3 x P x (K+1) with K >= 0; translations 2 x F.
    const uint64_t frames = static_cast<uint64_t>(F);
    if (!isMatrixOf(prhs[IN_CAMERA_ROWS], 2 * frames, 3)) {
        raiseHostError(moduleName, invalidShape, "cameraRows must be 2F x 3 = %llu x 3 for F = %d; it is %s.",
                       static_cast<unsigned long long>(2 * frames), F, sizeText(prhs[IN_CAMERA_ROWS], size, sizeof size));
    }
    const mxArray* basis = prhs[IN_BASIS];
    const mwSize basisDims = mxGetNumberOfDimensions(basis);
    const mwSize* basisSize = mxGetDimensions(basis);
    if (basisDims > 3 || basisSize[0] != 3 || static_cast<uint64_t>(basisSize[1]) != static_cast<uint64_t>(P) ||
        (basisDims == 3 && basisSize[2] == 0)) {
        raiseHostError(moduleName, invalidShape,
                       "basis must be 3 x P x (K+1) for P = %d and K >= 0 (the mean shape, then the modes); it is %s.",
                       P, sizeText(basis, size, sizeof size));
    }
    int32_t blocks = 1;
    if (basisDims == 3 && !hostToCount(basisSize[2], &blocks)) {
        raiseHostError(moduleName, tooLarge, "basis has %llu blocks (third dimension); at most %d are supported.",
                       static_cast<unsigned long long>(basisSize[2]), INT32_MAX);
    }
    const int32_t K = blocks - 1;
    if (!isMatrixOf(prhs[IN_TRANSLATIONS], 2, frames)) {
        raiseHostError(moduleName, invalidShape, "translations must be 2 x F = 2 x %d; it is %s.", F,
                       sizeText(prhs[IN_TRANSLATIONS], size, sizeof size));
    }

    // noiseVariance: one positive finite value.
    const size_t varianceCount = mxGetNumberOfElements(prhs[IN_NOISE_VARIANCE]);
    if (varianceCount != 1) {
        raiseHostError(moduleName, invalidInput, "noiseVariance must be a positive finite scalar; it holds %llu values.",
                       static_cast<unsigned long long>(varianceCount));
    }
    const double noiseVariance = varianceData[0];
    if (!(noiseVariance > 0.0) || !std::isfinite(noiseVariance)) {
        raiseHostError(moduleName, invalidInput, "noiseVariance must be a positive finite scalar; it is %g.",
                       noiseVariance);
    }

    // W: NaN marks a point that is not observed; an infinite coordinate is refused.
    const size_t wValues = 2 * size_t(P) * size_t(F);  // the values of W, so it fits
    for (size_t i = 0; i < wValues; ++i) {
        if (std::isinf(wData[i])) {
            raiseHostError(moduleName, invalidInput,
                           "W must not hold Inf (NaN marks a point that is not observed); W(%llu,%llu,%llu) is %s.",
                           static_cast<unsigned long long>(i % 2 + 1),
                           static_cast<unsigned long long>(i / 2 % size_t(P) + 1),
                           static_cast<unsigned long long>(i / (2 * size_t(P)) + 1), wData[i] > 0 ? "Inf" : "-Inf");
        }
    }

    // Counts of the outputs and the scratch, each within the host's limits.
    int32_t momentRows = 0;
    size_t momentBytes = 0;
    size_t scratchValues = 0;
    size_t scratchBytes = 0;
    if (!countProduct(F, K, &momentRows) || !sizeProduct(size_t(momentRows), size_t(K), &momentBytes) ||
        !sizeProduct(momentBytes, sizeof(double), &momentBytes)) {
        raiseHostError(moduleName, tooLarge, "coeffMoments (F*K x K for F = %d, K = %d) has more values than supported.",
                       F, K);
    }
    if (!posteriorScratchValues(P, K, &scratchValues) || !sizeProduct(scratchValues, sizeof(double), &scratchBytes)) {
        raiseHostError(moduleName, tooLarge, "The working memory for P = %d, K = %d has more bytes than supported.", P,
                       K);
    }

    // The outputs asked for (the first always), then the posterior of every frame.
    const int wanted = nlhs < 1 ? 1 : nlhs;
    mxArray* outputs[OUT_COUNT] = {};
    outputs[OUT_COEFF_MEANS] = mxCreateDoubleMatrix(mwSize(K), mwSize(F), mxREAL);
    if (!outputs[OUT_COEFF_MEANS]) outputFailed(outputs, "coeffMeans", 8 * uint64_t(K) * frames);
    if (wanted > OUT_COEFF_MOMENTS) {
        outputs[OUT_COEFF_MOMENTS] = mxCreateDoubleMatrix(mwSize(momentRows), mwSize(K), mxREAL);
        if (!outputs[OUT_COEFF_MOMENTS]) outputFailed(outputs, "coeffMoments", uint64_t(momentBytes));
    }
    if (wanted > OUT_RESIDUALS) {
        outputs[OUT_RESIDUALS] = mxCreateDoubleMatrix(1, mwSize(F), mxREAL);
        if (!outputs[OUT_RESIDUALS]) outputFailed(outputs, "residuals", 8 * frames);
    }
    if (wanted > OUT_FILLED) {
        const mwSize filledDims[3] = {2, mwSize(P), mwSize(F)};
        outputs[OUT_FILLED] = mxCreateNumericArray(3, filledDims, mxDOUBLE_CLASS, mxREAL);
        if (!outputs[OUT_FILLED]) outputFailed(outputs, "filled", 16 * uint64_t(P) * frames);
    }
    double* results[OUT_COUNT] = {};
    for (int out = 0; out < OUT_COUNT; ++out) results[out] = outputs[out] ? mxGetPr(outputs[out]) : nullptr;
    if (!modePosteriorAll(wData, cameraData, basisData, noiseVariance, translationData, P, F, K,
                          results[OUT_COEFF_MEANS], results[OUT_COEFF_MOMENTS], results[OUT_RESIDUALS],
                          results[OUT_FILLED])) {
        outputFailed(outputs, "the working memory", uint64_t(scratchBytes));
    }

    // The host gives room for max(nlhs, 1) outputs: exactly those are stored.
    for (int out = 0; out < wanted; ++out) plhs[out] = outputs[out];
}
