// What the numerical-trouble tests of modePosterior and modeSmoother share:
// the one small problem they trouble (4 points, 3 frames, 2 modes), places
// in its inputs to put trouble, the values of a frame in the outputs the two
// modules have in common, and the check of what trouble did to them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/standin/standinRuntime.h"
#include "tests/reliability/reliabilityInputs.h"

namespace posteriorTrouble {

constexpr int32_t points = 4;
constexpr int32_t frames = 3;
constexpr int32_t modes = 2;

// Camera row entry R_f(r, c), translation t_f(r), basis entry H_k(i, p).
double& camera(std::vector<HostValues>& in, int f, int r, int c);
double& translation(std::vector<HostValues>& in, int f, int r);
double& basis(std::vector<HostValues>& in, int k, int i, int p);

// The values of frame f in the statistics outputs (means, moments,
// residuals) and in filled, of a call with at least four outputs.
std::vector<double> statsOf(const standin::CallResult& r, int f);
std::vector<double> filledOf(const standin::CallResult& r, int f);

// Checks values against those of the untroubled call by code: 'c' the same
// bit for bit, 'n' every value NaN, 'x' at least one value not finite.
// `what` and frame f (-1 for none) name the values in a failure.
void expectOutcome(char code, const std::vector<double>& values, const std::vector<double>& clean, const char* what,
                   int f);

}  // namespace posteriorTrouble
