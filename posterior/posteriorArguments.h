// The argument checks that modePosterior's and modeSmoother's gateways
// share: W, cameraRows, basis, noiseVariance and translations, read and
// checked the same way, with the same messages under each module's name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/hostApi.h"

// The five inputs once checked: their data, the counts P, F, K, and the
// rows (F*K) and bytes of coeffMoments.
struct PosteriorArguments {
    const double* W;
    const double* cameraRows;
    const double* basis;
    const double* translations;
    double noiseVariance;
    int32_t P, F, K;
    int32_t momentRows;
    size_t momentBytes;
};

// Checks inputs[0..4] (W, cameraRows, basis, noiseVariance, translations)
// and returns them read; raises <module>:invalidInput, invalidShape or
// tooLarge, naming the argument, when one does not fit.
PosteriorArguments readPosteriorArguments(const char* module, const mxArray* const* inputs);
