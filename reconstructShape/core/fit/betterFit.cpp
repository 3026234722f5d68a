#include "reconstructShape/core/fit/fit.h"

#include <cmath>

#include "reconstructShape/core/report/report.h"

bool betterFit(const PathResult& candidate, const PathResult& incumbent)
{
    const bool candidateTrusted = candidate.depthExcess <= implausibleDepthLevel;
    const bool incumbentTrusted = incumbent.depthExcess <= implausibleDepthLevel;
    if (candidateTrusted != incumbentTrusted) return candidateTrusted;
    // The same model at the same K: the higher value of what the fit
    // maximises (the likelihood, with the depth prior where there is one)
    // is the better fit.
    const double candidateValue = candidate.logLikelihood + candidate.logPrior;
    const double incumbentValue = incumbent.logLikelihood + incumbent.logPrior;
    if (std::isnan(incumbentValue)) return !std::isnan(candidateValue);
    return candidateValue > incumbentValue;
}

bool likelierFit(const PathResult& candidate, const PathResult& incumbent)
{
    const double candidateValue = candidate.logLikelihood + candidate.logPrior;
    const double incumbentValue = incumbent.logLikelihood + incumbent.logPrior;
    return betterFit(candidate, incumbent) && (std::isnan(incumbentValue) || candidateValue > incumbentValue);
}
