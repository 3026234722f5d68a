// One iteration of the alternating fit.
#pragma once

#include "reconstructShape/core/fit/fitProblem.h"

// Each part given the others, at state->modes modes: the coefficients'
// posterior, the noise variance (the mean expected squared residual per
// observed coordinate, at least 1e-14), a (with the temporal prior and at
// least one mode), the basis (the exact solve, centred over the points),
// the rotations (refineRotations with the filled points completed by the
// prediction, the sweep kept while fewer than half the frames need their
// own descent) and the translations (the observed points' mean offset).
// *rms <- the RMS over the observed coordinates of what is left;
// work->frameShapes <- the shapes the step fitted (3 x P x F). The time of
// the posterior, basis and rotation parts is added into *timing. False
// when working memory cannot be had.
bool alternatingStep(const FitProblem& problem, PathState* state, StepWork* work, ReconstructionTiming* timing,
                     double* rms);
