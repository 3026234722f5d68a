// [coeffMeans, coeffMoments, residuals, filled, lagMoments] = modeSmoother(W, cameraRows, basis, noiseVariance, translations, a):
// the host binding of modeSmootherAll.
#include <cmath>
#include <cstdint>

#include "host/hostApi.h"
#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "reconstructShape/modeSmootherAll.h"
#include "reconstructShape/posteriorArguments.h"

namespace {

const char* const moduleName = "modeSmoother";

// The order is that of the call's arguments, so each name is an index into prhs and IN_COUNT comes
// out as 6.
enum { IN_W, IN_CAMERA_ROWS, IN_BASIS, IN_NOISE_VARIANCE, IN_TRANSLATIONS, IN_A, IN_COUNT };
// The order is that of the returned values. The tests on wanted below depend on it, because asking
// for one output also asks for those before it.
enum { OUT_COEFF_MEANS, OUT_COEFF_MOMENTS, OUT_RESIDUALS, OUT_FILLED, OUT_LAG_MOMENTS, OUT_COUNT };

// Destroys the outputs made so far, then raises outOfMemory for `name`.
[[noreturn]] void outputFailed(mxArray* const* outputs, const char* name, uint64_t bytes)
{
    // Entries not made yet are null, because the caller's array starts zeroed, so this can run
    // after any of the creations below.
    for (int out = 0; out < OUT_COUNT; ++out) {
        if (outputs[out]) mxDestroyArray(outputs[out]);
    }
    raiseHostError(moduleName, outOfMemory, "Out of memory: %s needs %llu bytes.", name,
                   static_cast<unsigned long long>(bytes));
}

}  // namespace

// The smoothed statistics of the mode coefficients from the six inputs; see modeSmoother.m.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Argument counts; inputs past the sixth are ignored.
    if (nrhs < IN_COUNT) {
        raiseHostError(moduleName, notEnoughInputs,
                       "Six inputs are needed: W (2 x P x F), cameraRows (2F x 3), basis (3 x P x (K+1)), "
                       "noiseVariance, translations (2 x F) and a; got %d.",
                       nrhs);
    }
    if (nlhs > OUT_COUNT) {
        raiseHostError(moduleName, tooManyOutputs,
                       "At most five outputs, coeffMeans, coeffMoments, residuals, filled and lagMoments, can be "
                       "returned; %d were requested.",
                       nlhs);
    }
    const PosteriorArguments args = readPosteriorArguments(moduleName, prhs);
    const int32_t P = args.P, F = args.F, K = args.K;
    const uint64_t frames = static_cast<uint64_t>(F);

    // a: one real value in [0, 1). Its data before its size (see readPosteriorArguments).
    if (!hostIsFullDouble(prhs[IN_A])) {
        raiseHostError(moduleName, invalidInput, "a must be a full double array, not %s.",
                       hostClassDescription(prhs[IN_A]));
    }
    const double* aData = mxGetPr(prhs[IN_A]);
    const size_t aCount = mxGetNumberOfElements(prhs[IN_A]);
    // An empty array has a count of 0 and is refused here, before its first element would be read.
    if (aCount != 1) {
        raiseHostError(moduleName, invalidInput, "a must be a scalar with 0 <= a < 1; it holds %llu values.",
                       static_cast<unsigned long long>(aCount));
    }
    const double a = aData[0];
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. 0 is
    // accepted and 1 is not.
    if (!(a >= 0.0 && a < 1.0)) {
        raiseHostError(moduleName, invalidInput, "a must be a scalar with 0 <= a < 1; it is %g.", a);
    }

    // The scratch, within the host's limits.
    size_t scratchValues = 0;
    // This size is checked before any output exists, so raising here leaves nothing to destroy. It
    // is needed again only for the message when the smoother fails.
    size_t scratchBytes = 0;
    // The product is formed only once the count of values has succeeded. Either step returning
    // false is reported as too large.
    if (!smootherScratchValues(P, F, K, &scratchValues) || !sizeProduct(scratchValues, sizeof(double), &scratchBytes)) {
        raiseHostError(moduleName, tooLarge,
                       "The working memory for P = %d, F = %d, K = %d has more bytes than supported.", P, F, K);
    }

    // The outputs asked for (the first always), then the smoother over the frames.
    const int wanted = nlhs < 1 ? 1 : nlhs;
    // All null at the start, which is how outputFailed and the results loop tell the made outputs
    // from the others.
    mxArray* outputs[OUT_COUNT] = {};
    outputs[OUT_COEFF_MEANS] = mxCreateDoubleMatrix(mwSize(K), mwSize(F), mxREAL);
    // The message's size is 8 bytes per double, multiplied in 64 bits: K = 3 and F = 1000 give
    // 24000.
    if (!outputs[OUT_COEFF_MEANS]) outputFailed(outputs, "coeffMeans", 8 * uint64_t(K) * frames);
    // With nlhs = 3, wanted is 3 and the entries 0, 1 and 2 are made, while filled and lagMoments
    // stay null.
    if (wanted > OUT_COEFF_MOMENTS) {
        outputs[OUT_COEFF_MOMENTS] = mxCreateDoubleMatrix(mwSize(args.momentRows), mwSize(K), mxREAL);
        if (!outputs[OUT_COEFF_MOMENTS]) outputFailed(outputs, "coeffMoments", uint64_t(args.momentBytes));
    }
    if (wanted > OUT_RESIDUALS) {
        outputs[OUT_RESIDUALS] = mxCreateDoubleMatrix(1, mwSize(F), mxREAL);
        if (!outputs[OUT_RESIDUALS]) outputFailed(outputs, "residuals", 8 * frames);
    }
    if (wanted > OUT_FILLED) {
        const mwSize filledDims[3] = {2, mwSize(P), mwSize(F)};
        outputs[OUT_FILLED] = mxCreateNumericArray(3, filledDims, mxDOUBLE_CLASS, mxREAL);
        // Two doubles per point and frame make the 16 bytes.
        if (!outputs[OUT_FILLED]) outputFailed(outputs, "filled", 16 * uint64_t(P) * frames);
    }
    if (wanted > OUT_LAG_MOMENTS) {
        outputs[OUT_LAG_MOMENTS] = mxCreateDoubleMatrix(mwSize(K), mwSize(K), mxREAL);
        if (!outputs[OUT_LAG_MOMENTS]) outputFailed(outputs, "lagMoments", 8 * uint64_t(K) * uint64_t(K));
    }
    double* results[OUT_COUNT] = {};
    // An output that was not asked for goes to the smoother as a null pointer.
    for (int out = 0; out < OUT_COUNT; ++out) results[out] = outputs[out] ? mxGetPr(outputs[out]) : nullptr;
    if (!modeSmootherAll(args.W, args.cameraRows, args.basis, args.noiseVariance, args.translations, a, P, F, K,
                         results[OUT_COEFF_MEANS], results[OUT_COEFF_MOMENTS], results[OUT_RESIDUALS],
                         results[OUT_FILLED], results[OUT_LAG_MOMENTS])) {
        // A false return is reported as lack of working memory, and the outputs already made are
        // destroyed before the error is raised.
        outputFailed(outputs, "the working memory", uint64_t(scratchBytes));
    }

    // The host gives room for max(nlhs, 1) outputs: exactly those are stored.
    for (int out = 0; out < wanted; ++out) plhs[out] = outputs[out];
}
