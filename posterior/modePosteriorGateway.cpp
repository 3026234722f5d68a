// [coeffMeans, coeffMoments, residuals, filled, logLikelihood] = modePosterior(W, cameraRows, basis, noiseVariance, translations):
// the host binding of modePosteriorAll.
#include <cstdint>

#include "host/hostApi.h"
#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "posterior/modePosteriorAll.h"
#include "host/gatewaySupport.h"
#include "posterior/posteriorArguments.h"
#include "posterior/posteriorOutputs.h"

namespace {

const char* const moduleName = "modePosterior";

enum { IN_W, IN_CAMERA_ROWS, IN_BASIS, IN_NOISE_VARIANCE, IN_TRANSLATIONS, IN_COUNT };
enum { OUT_COEFF_MEANS, OUT_COEFF_MOMENTS, OUT_RESIDUALS, OUT_FILLED, OUT_LOG_LIKELIHOOD, OUT_COUNT };
static_assert(int(OUT_COEFF_MEANS) == int(POSTERIOR_COEFF_MEANS) && int(OUT_FILLED) == int(POSTERIOR_FILLED),
              "the shared posterior outputs come first, in their order");

}  // namespace

// The four per-frame statistics of the mode coefficients and the log-likelihood from the five inputs; see modePosterior.m.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Argument counts; inputs past the fifth are ignored.
    if (nrhs < IN_COUNT) {
        raiseHostError(moduleName, notEnoughInputs,
                       "Five inputs are needed: W (2 x P x F), cameraRows (2F x 3), basis (3 x P x (K+1)), "
                       "noiseVariance and translations (2 x F); got %d.",
                       nrhs);
    }
    if (nlhs > OUT_COUNT) {
        raiseHostError(moduleName, tooManyOutputs,
                       "At most five outputs, coeffMeans, coeffMoments, residuals, filled and logLikelihood, can "
                       "be returned; %d were requested.",
                       nlhs);
    }
    const PosteriorArguments args = readPosteriorArguments(moduleName, prhs);
    const int32_t P = args.P, F = args.F, K = args.K;

    // Counts of the outputs and the scratch, each within the host's limits.
    size_t scratchValues = 0;
    size_t scratchBytes = 0;
    if (!posteriorScratchValues(P, K, &scratchValues) || !sizeProduct(scratchValues, sizeof(double), &scratchBytes)) {
        raiseHostError(moduleName, tooLarge, "The working memory for P = %d, K = %d has more bytes than supported.", P,
                       K);
    }

    // The outputs asked for (the first always), then the posterior of every frame.
    const int wanted = nlhs < 1 ? 1 : nlhs;
    mxArray* outputs[OUT_COUNT] = {};
    createPosteriorOutputs(moduleName, args, wanted, outputs, OUT_COUNT);
    if (wanted > OUT_LOG_LIKELIHOOD) {
        outputs[OUT_LOG_LIKELIHOOD] = mxCreateDoubleMatrix(1, 1, mxREAL);
        if (!outputs[OUT_LOG_LIKELIHOOD]) outputFailed(moduleName, outputs, OUT_COUNT, "logLikelihood", 8);
    }
    double* results[OUT_COUNT] = {};
    for (int out = 0; out < OUT_COUNT; ++out) results[out] = outputs[out] ? mxGetPr(outputs[out]) : nullptr;
    if (!modePosteriorAll(args.W, args.cameraRows, args.basis, args.noiseVariance, args.translations, P, F, K,
                          results[OUT_COEFF_MEANS], results[OUT_COEFF_MOMENTS], results[OUT_RESIDUALS],
                          results[OUT_FILLED], results[OUT_LOG_LIKELIHOOD])) {
        outputFailed(moduleName, outputs, OUT_COUNT, "the working memory", uint64_t(scratchBytes));
    }

    // The host gives room for max(nlhs, 1) outputs: exactly those are stored.
    for (int out = 0; out < wanted; ++out) plhs[out] = outputs[out];
}
