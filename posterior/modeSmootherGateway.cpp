// [coeffMeans, coeffMoments, residuals, filled, lagMoments, logLikelihood] = modeSmoother(W, cameraRows, basis, noiseVariance, translations, a):
// the host binding of modeSmootherAll.
#include <cmath>
#include <cstdint>

#include "host/hostApi.h"
#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "posterior/modeSmootherAll.h"
#include "host/gatewaySupport.h"
#include "posterior/posteriorArguments.h"
#include "posterior/posteriorOutputs.h"

namespace {

const char* const moduleName = "modeSmoother";

enum { IN_W, IN_CAMERA_ROWS, IN_BASIS, IN_NOISE_VARIANCE, IN_TRANSLATIONS, IN_A, IN_COUNT };
enum { OUT_COEFF_MEANS, OUT_COEFF_MOMENTS, OUT_RESIDUALS, OUT_FILLED, OUT_LAG_MOMENTS, OUT_LOG_LIKELIHOOD, OUT_COUNT };
static_assert(int(OUT_COEFF_MEANS) == int(POSTERIOR_COEFF_MEANS) && int(OUT_FILLED) == int(POSTERIOR_FILLED),
              "the shared posterior outputs come first, in their order");

}  // namespace

// The smoothed statistics of the mode coefficients and the log-likelihood from the six inputs; see modeSmoother.m.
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
                       "At most six outputs, coeffMeans, coeffMoments, residuals, filled, lagMoments and "
                       "logLikelihood, can be returned; %d were requested.",
                       nlhs);
    }
    const PosteriorArguments args = readPosteriorArguments(moduleName, prhs);
    const int32_t P = args.P, F = args.F, K = args.K;

    // a: one real value in [0, 1). Its data before its size (see readPosteriorArguments).
    if (!hostIsFullDouble(prhs[IN_A])) {
        raiseHostError(moduleName, invalidInput, "a must be a full double array, not %s.",
                       hostClassDescription(prhs[IN_A]));
    }
    const double* aData = mxGetPr(prhs[IN_A]);
    const size_t aCount = mxGetNumberOfElements(prhs[IN_A]);
    if (aCount != 1) {
        raiseHostError(moduleName, invalidInput, "a must be a scalar with 0 <= a < 1; it holds %llu values.",
                       static_cast<unsigned long long>(aCount));
    }
    const double a = aData[0];
    if (!(a >= 0.0 && a < 1.0)) {
        raiseHostError(moduleName, invalidInput, "a must be a scalar with 0 <= a < 1; it is %g.", a);
    }

    // The scratch, within the host's limits.
    size_t scratchValues = 0;
    size_t scratchBytes = 0;
    if (!smootherScratchValues(P, F, K, &scratchValues) || !sizeProduct(scratchValues, sizeof(double), &scratchBytes)) {
        raiseHostError(moduleName, tooLarge,
                       "The working memory for P = %d, F = %d, K = %d has more bytes than supported.", P, F, K);
    }

    // The outputs asked for (the first always), then the smoother over the frames.
    const int wanted = nlhs < 1 ? 1 : nlhs;
    mxArray* outputs[OUT_COUNT] = {};
    createPosteriorOutputs(moduleName, args, wanted, outputs, OUT_COUNT);
    if (wanted > OUT_LAG_MOMENTS) {
        outputs[OUT_LAG_MOMENTS] = mxCreateDoubleMatrix(mwSize(K), mwSize(K), mxREAL);
        if (!outputs[OUT_LAG_MOMENTS]) {
            outputFailed(moduleName, outputs, OUT_COUNT, "lagMoments", 8 * uint64_t(K) * uint64_t(K));
        }
    }
    if (wanted > OUT_LOG_LIKELIHOOD) {
        outputs[OUT_LOG_LIKELIHOOD] = mxCreateDoubleMatrix(1, 1, mxREAL);
        if (!outputs[OUT_LOG_LIKELIHOOD]) outputFailed(moduleName, outputs, OUT_COUNT, "logLikelihood", 8);
    }
    double* results[OUT_COUNT] = {};
    for (int out = 0; out < OUT_COUNT; ++out) results[out] = outputs[out] ? mxGetPr(outputs[out]) : nullptr;
    if (!modeSmootherAll(args.W, args.cameraRows, args.basis, args.noiseVariance, args.translations, a, P, F, K,
                         results[OUT_COEFF_MEANS], results[OUT_COEFF_MOMENTS], results[OUT_RESIDUALS],
                         results[OUT_FILLED], results[OUT_LAG_MOMENTS], results[OUT_LOG_LIKELIHOOD])) {
        outputFailed(moduleName, outputs, OUT_COUNT, "the working memory", uint64_t(scratchBytes));
    }

    // The host gives room for max(nlhs, 1) outputs: exactly those are stored.
    for (int out = 0; out < wanted; ++out) plhs[out] = outputs[out];
}
