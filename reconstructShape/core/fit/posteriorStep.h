// The mode coefficients' posterior given the rest of the iteration's state.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/pathState.h"

// With the temporal prior, the joint posterior over the frames under the
// chain prior of coefficient state.a (modeSmootherAll), else frame by frame
// under N(0, I) (modePosteriorAll), at state.modes modes. coeffMeans (modes
// x F), coeffMoments (F*modes x modes), residuals (F), filled (2 x P x F,
// the centred points completed) and lagMoments (modes x modes, only with
// the temporal prior) as those functions write them; any may be nullptr.
// False when their working memory cannot be had.
bool posteriorStep(const PathState& state, const PathData& data, bool temporalPrior, double* coeffMeans,
                   double* coeffMoments, double* residuals, double* filled, double* lagMoments);
