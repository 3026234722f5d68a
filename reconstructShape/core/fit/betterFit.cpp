#include "reconstructShape/core/fit/fit.h"

#include <cmath>

#include "reconstructShape/core/report/report.h"

bool betterFit(const PathResult& candidate, const PathResult& incumbent)
{
    const bool candidateTrusted = candidate.depthExcess <= implausibleDepthLevel;
    const bool incumbentTrusted = incumbent.depthExcess <= implausibleDepthLevel;
    if (candidateTrusted != incumbentTrusted) return candidateTrusted;
    // The same model at the same K: the higher likelihood is the better fit.
    if (std::isnan(incumbent.logLikelihood)) return !std::isnan(candidate.logLikelihood);
    return candidate.logLikelihood > incumbent.logLikelihood;
}
