// One call of a gateway on untroubled inputs and one on the same inputs with
// numerical trouble put in, through the stand-in runtime, for tests that
// compare what the trouble reaches.
#pragma once

#include <functional>
#include <vector>

#include "host/hostApi.h"
#include "tests/reliability/reliabilityInputs.h"

// Calls fn with nlhs outputs on the clean inputs and on the troubled ones.
// Both calls must succeed and the troubled one print nothing; compare then
// checks the troubled call's outputs (result) against the clean call's
// (reference). Every array made is destroyed.
void compareTroubledCall(
    standin::MexFunction fn, int nlhs, const std::vector<HostValues>& clean, const std::vector<HostValues>& troubled,
    const std::function<void(const standin::CallResult& reference, const standin::CallResult& result)>& compare);
