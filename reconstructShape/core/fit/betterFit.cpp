#include "reconstructShape/core/fit/fit.h"

bool betterFit(const PathResult& candidate, const PathResult& incumbent)
{
    const bool candidateTrusted = candidate.depthExcess <= 2;
    const bool incumbentTrusted = incumbent.depthExcess <= 2;
    if (candidateTrusted != incumbentTrusted) return candidateTrusted;
    if (candidate.history.size() < 6) return false;
    if (incumbent.history.size() < 6) return true;
    return candidate.history[candidate.history.size() - 6] < incumbent.history[incumbent.history.size() - 6];
}
