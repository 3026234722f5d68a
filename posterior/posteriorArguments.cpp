/*
 * Turns the host's input arrays into one checked PosteriorArguments, raising a host error at the
 * first that does not fit. Types are checked first, then the data pointers are taken, then the
 * shapes give P, F and K, and last come the values and the size of coeffMoments. W leads the
 * shapes because its P and F are what the other arrays are held to. The result carries the
 * pointers from mxGetPr, so it is usable only while the input arrays live.
 */
#include "posterior/posteriorArguments.h"

#include <cmath>

#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "host/gatewaySupport.h"

namespace {

// These positions match the first five of both gateways, so an extra input such as the smoother's
// a has to come after them.
enum { IN_W, IN_CAMERA_ROWS, IN_BASIS, IN_NOISE_VARIANCE, IN_TRANSLATIONS, IN_COUNT };

// Indexed by the enum above, so both must keep the same order.
const char* const inputNames[IN_COUNT] = {"W", "cameraRows", "basis", "noiseVariance", "translations"};

}  // namespace

PosteriorArguments readPosteriorArguments(const char* moduleName, const mxArray* const* prhs)
{
    // Has to precede the mxGetPr calls, whose pointers are read as plain doubles below.
    requireFullDoubles(moduleName, prhs, inputNames, IN_COUNT);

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
    // The host drops a trailing dimension of 1, so a single frame arrives as 2 x P and F keeps
    // this 1.
    int32_t F = 1;
    if (!hostToCount(wSize[1], &P)) {
        raiseHostError(moduleName, tooLarge, "W has %llu points (columns); at most %d are supported.",
                       static_cast<unsigned long long>(wSize[1]), INT32_MAX);
    }
    // hostToCount fills F before the second test reads it. The halved limit keeps 2F, the rows of
    // cameraRows, within int32_t: F = 1073741823 gives 2147483646.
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
    // The third size exists only when basisDims is 3. A 3 x P basis is the mean shape alone, K =
    // 0, while 3 x P x 0 would make K = -1 and is refused.
    if (basisDims > 3 || basisSize[0] != 3 || static_cast<uint64_t>(basisSize[1]) != static_cast<uint64_t>(P) ||
        (basisDims == 3 && basisSize[2] == 0)) {
        raiseHostError(moduleName, invalidShape,
                       "basis must be 3 x P x (K+1) for P = %d and K >= 0 (the mean shape, then the modes); it is %s.",
                       P, sizeText(basis, size, sizeof size));
    }
    // One block unless a third dimension says otherwise; a 3 x P x 4 basis has 4 blocks, so K = 3.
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
    // Must come before varianceData[0], which an empty array does not have.
    if (varianceCount != 1) {
        raiseHostError(moduleName, invalidInput, "noiseVariance must be a positive finite scalar; it holds %llu values.",
                       static_cast<unsigned long long>(varianceCount));
    }
    const double noiseVariance = varianceData[0];
    // Written as a negated comparison so that NaN is refused too.
    if (!(noiseVariance > 0.0) || !std::isfinite(noiseVariance)) {
        raiseHostError(moduleName, invalidInput, "noiseVariance must be a positive finite scalar; it is %g.",
                       noiseVariance);
    }

    // W: NaN marks a point that is not observed; an infinite coordinate is refused.
    const size_t wValues = 2 * size_t(P) * size_t(F);  // the values of W, so it fits
    // The message turns the linear index into 1-based subscripts: for P = 3, i = 9 is W(2,2,2).
    // With P = 0 the loop never runs, so nothing divides by zero.
    for (size_t i = 0; i < wValues; ++i) {
        if (std::isinf(wData[i])) {
            raiseHostError(moduleName, invalidInput,
                           "W must not hold Inf (NaN marks a point that is not observed); W(%llu,%llu,%llu) is %s.",
                           static_cast<unsigned long long>(i % 2 + 1),
                           static_cast<unsigned long long>(i / 2 % size_t(P) + 1),
                           static_cast<unsigned long long>(i / (2 * size_t(P)) + 1), wData[i] > 0 ? "Inf" : "-Inf");
        }
    }

    // momentBytes first holds the number of values, then the bytes: F = 100 and K = 5 give 500
    // rows, 2500 values and 20000 bytes.
    int32_t momentRows = 0;
    size_t momentBytes = 0;
    if (!countProduct(F, K, &momentRows) || !sizeProduct(size_t(momentRows), size_t(K), &momentBytes) ||
        !sizeProduct(momentBytes, sizeof(double), &momentBytes)) {
        raiseHostError(moduleName, tooLarge, "coeffMoments (F*K x K for F = %d, K = %d) has more values than supported.",
                       F, K);
    }
    // Follows the field order of the struct, where translations comes before noiseVariance, unlike
    // the inputs.
    return PosteriorArguments{wData, cameraData, basisData, translationData, noiseVariance, P, F, K, momentRows,
                              momentBytes};
}
