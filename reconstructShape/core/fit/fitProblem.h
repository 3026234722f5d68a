// The records one path's stages share: what they read, the memory they
// work in, and one stage's task and outcome.
#pragma once

#include <cstdint>
#include "reconstructShape/core/fit/pathState.h"
#include "reconstructShape/core/fit/reportIteration.h"
#include "reconstructShape/core/fit/stageWork.h"
#include "reconstructShape/core/fit/stepWork.h"
#include "reconstructShape/core/reconstruction.h"

// What every stage of a path reads and none changes.
struct FitProblem {
    PathData data;                                   // the tracks
    const ReconstructionOptions* options = nullptr;  // the caller's
    IterationReport report;                          // where every step is reported
};

// The working memory of a path's stages, allocated once per path, and the
// clock its parts add their seconds to.
struct FitWork {
    StepWork step;
    StageWork stage;
    ReconstructionTiming* timing = nullptr;
};

// One stage: what it waits for and where it starts on the path, then what
// came of it.
struct StageRun {
    StopRule rule = StopRule::fit;
    int32_t done = 0;        // the path's iterations before this stage
    int32_t iterations = 0;  // <- the stage's steps
    bool converged = false;  // <- whether it stopped at its fixed point
};
