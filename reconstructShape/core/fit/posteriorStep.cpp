#include "reconstructShape/core/fit/posteriorStep.h"

#include "posterior/modePosteriorAll.h"
#include "posterior/modeSmootherAll.h"

bool posteriorStep(const PathState& state, const PathData& data, bool temporalPrior, double* coeffMeans,
                   double* coeffMoments, double* residuals, double* filled, double* lagMoments)
{
    if (temporalPrior) {
        return modeSmootherAll(data.W, state.cameraRows.data(), state.basis.data(), state.noiseVariance,
                               state.translations.data(), state.a, data.P, data.F, state.modes, coeffMeans,
                               coeffMoments, residuals, filled, lagMoments);
    }
    return modePosteriorAll(data.W, state.cameraRows.data(), state.basis.data(), state.noiseVariance,
                            state.translations.data(), data.P, data.F, state.modes, coeffMeans, coeffMoments,
                            residuals, filled);
}
