/*
 * Chooses between the joint smoother over all frames and the frame-by-frame posterior, passing
 * either one the state's parameters and the caller's output pointers.
 */
#include "reconstructShape/core/fit/step.h"

#include "posterior/modePosteriorAll.h"
#include "posterior/modeSmootherAll.h"

bool posteriorStep(const PathState& state, const PathData& data, bool temporalPrior, const PosteriorOutputs& out,
                   double depthPrecision)
{
    // A depth prior also takes the smoother, even without the temporal prior; the chain
    // coefficient is then 0, which leaves the frames uncoupled.
    if (temporalPrior || depthPrecision > 0) {
        return modeSmootherAll(data.W, state.cameraRows.data(), state.basis.data(), state.noiseVariance,
                               state.translations.data(), temporalPrior ? state.a : 0.0, data.P, data.F, state.modes,
                               out.coeffMeans, out.coeffMoments, out.residuals, out.filled, out.lagMoments,
                               out.logLikelihood, depthPrecision);
    }
    // This branch has no lag moments to give, so out.lagMoments is left as it was.
    return modePosteriorAll(data.W, state.cameraRows.data(), state.basis.data(), state.noiseVariance,
                            state.translations.data(), data.P, data.F, state.modes, out.coeffMeans, out.coeffMoments,
                            out.residuals, out.filled, out.logLikelihood);
}
