// The EM update of the chain prior's coefficient a.
#pragma once

#include <cstdint>

// The a in [0, 0.9999] that maximises the expected log prior of the
// smoothed coefficients,
//   -(n/2) log(1 - a^2) - (S11 - 2 a S10 + a^2 S00) / (2 (1 - a^2)),
// n = (F - 1) K, S11 and S00 the summed traces of E[z z'] without the first
// and without the last frame, S10 the trace of lagMoments (the summed
// lag-one moments, K x K). The objective's stationary points are the real
// roots of n a^3 - S10 a^2 - (n - S00 - S11) a - S10; the candidates are
// 0, those roots clamped to [0, 0.9999] (in the order the companion
// matrix's eigenvalues come), and 0.9999; the first with the largest
// objective wins. The bound keeps the innovation variance 1 - a^2 at least
// 2e-4, a correlation time of 10^4 frames: as a nears 1 the chain freezes
// every frame to the first frame's coefficients.
//
// coeffMoments is F*K x K (rows fK..fK+K-1: E[z_f z_f']). K >= 1, F >= 1.
double temporalCoefficient(const double* coeffMoments, const double* lagMoments, int32_t K, int32_t F);
