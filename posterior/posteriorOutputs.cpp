/*
 * Allocates the host arrays of the leading outputs that both gateways share, sized from the
 * checked counts in args. Entries past wanted are left as the caller set them, null in both
 * gateways, which then pass nullptr for those results.
 */
#include "posterior/posteriorOutputs.h"

#include <cstdint>

#include "host/gatewaySupport.h"

void createPosteriorOutputs(const char* module, const PosteriorArguments& args, int wanted, mxArray** outputs,
                            int count)
{
    const int32_t P = args.P, F = args.F, K = args.K;
    const uint64_t frames = static_cast<uint64_t>(F);
    // Created whatever wanted is, since the host may take a first output even when none is
    // requested.
    outputs[POSTERIOR_COEFF_MEANS] = mxCreateDoubleMatrix(mwSize(K), mwSize(F), mxREAL);
    if (!outputs[POSTERIOR_COEFF_MEANS]) outputFailed(module, outputs, count, "coeffMeans", 8 * uint64_t(K) * frames);
    // wanted is a count and the enum a zero-based position: wanted = 2 creates coeffMoments but
    // not residuals.
    if (wanted > POSTERIOR_COEFF_MOMENTS) {
        outputs[POSTERIOR_COEFF_MOMENTS] = mxCreateDoubleMatrix(mwSize(args.momentRows), mwSize(K), mxREAL);
        if (!outputs[POSTERIOR_COEFF_MOMENTS]) {
            outputFailed(module, outputs, count, "coeffMoments", uint64_t(args.momentBytes));
        }
    }
    if (wanted > POSTERIOR_RESIDUALS) {
        outputs[POSTERIOR_RESIDUALS] = mxCreateDoubleMatrix(1, mwSize(F), mxREAL);
        if (!outputs[POSTERIOR_RESIDUALS]) outputFailed(module, outputs, count, "residuals", 8 * frames);
    }
    if (wanted > POSTERIOR_FILLED) {
        const mwSize filledDims[3] = {2, mwSize(P), mwSize(F)};
        outputs[POSTERIOR_FILLED] = mxCreateNumericArray(3, filledDims, mxDOUBLE_CLASS, mxREAL);
        if (!outputs[POSTERIOR_FILLED]) outputFailed(module, outputs, count, "filled", 16 * uint64_t(P) * frames);
    }
}
