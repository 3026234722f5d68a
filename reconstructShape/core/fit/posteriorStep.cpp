#include "reconstructShape/core/fit/step.h"

#include "posterior/modePosteriorAll.h"
#include "posterior/modeSmootherAll.h"

bool posteriorStep(const PathState& state, const PathData& data, bool temporalPrior, const PosteriorOutputs& out)
{
    if (temporalPrior) {
        return modeSmootherAll(data.W, state.cameraRows.data(), state.basis.data(), state.noiseVariance,
                               state.translations.data(), state.a, data.P, data.F, state.modes, out.coeffMeans,
                               out.coeffMoments, out.residuals, out.filled, out.lagMoments, out.logLikelihood);
    }
    return modePosteriorAll(data.W, state.cameraRows.data(), state.basis.data(), state.noiseVariance,
                            state.translations.data(), data.P, data.F, state.modes, out.coeffMeans, out.coeffMoments,
                            out.residuals, out.filled, out.logLikelihood);
}
