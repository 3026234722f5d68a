// The outputs that modePosterior's and modeSmoother's gateways share, in
// the same slots: coeffMeans (K x F), coeffMoments (F*K x K), residuals
// (1 x F) and filled (2 x P x F).
#pragma once

#include "host/hostApi.h"
#include "posterior/posteriorArguments.h"

enum { POSTERIOR_COEFF_MEANS, POSTERIOR_COEFF_MOMENTS, POSTERIOR_RESIDUALS, POSTERIOR_FILLED, POSTERIOR_OUTPUTS };

// outputs[0..3] <- the shared outputs for the checked arguments: coeffMeans
// always, the others when `wanted` (the number of outputs asked for) reaches
// their slot. When one cannot be made, destroys outputs[0..count-1] and
// raises <module>:outOfMemory naming it. outputs[0..count-1] start null.
void createPosteriorOutputs(const char* module, const PosteriorArguments& args, int wanted, mxArray** outputs,
                            int count);
