// The mode coefficients' posterior given the rest of the iteration's state.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/pathState.h"

// Where the posterior goes, as modePosteriorAll and modeSmootherAll write
// it; any may be nullptr.
struct PosteriorOutputs {
    double* coeffMeans = nullptr;    // modes x F
    double* coeffMoments = nullptr;  // F*modes x modes
    double* residuals = nullptr;     // F
    double* filled = nullptr;        // 2 x P x F, the centred points completed
    double* lagMoments = nullptr;    // modes x modes, only with the temporal prior
};

// With the temporal prior, the joint posterior over the frames under the
// chain prior of coefficient state.a (modeSmootherAll), else frame by frame
// under N(0, I) (modePosteriorAll), at state.modes modes, into out. False
// when their working memory cannot be had.
bool posteriorStep(const PathState& state, const PathData& data, bool temporalPrior, const PosteriorOutputs& out);
