// One call of the mode smoother: the exact joint posterior of every
// frame's mode coefficients under the chain prior of chainSmoother.h, from
// the frames' observed points, with all memory allocated once.
#pragma once

#include <cstddef>
#include <cstdint>

// values = F(K + 2K^2) (every frame's filtered, then smoothed, mean and
// covariance, and its M'M) + 2P(K+1) + K^2 + K (one frame's M, r, M'M / s2
// and M'r / s2)
// + K^2 + K (a predicted frame) + 2K^2 (the lag sum, one cross-covariance)
// + chainScratchValues(K) + P(K+1) + K^2 + K (the depth prior's D, r_d,
// D'D and D'r_d); false when it does not fit in a size_t.
bool smootherScratchValues(int32_t P, int32_t F, int32_t K, size_t* values);

// The most values (doubles) a call adds to its scratch to keep every frame's
// M_f and r_f from the forward pass for the residuals (F(2P(K + 1) + 1)
// values), instead of forming them again: 5 MiB, enough for a thousand
// frames of a few dozen points at up to six modes. Small enough to stay in
// a processor's last cache level between the passes; beyond that, reading
// them back costs more than forming them again. Dense tracks never keep them.
const size_t smootherKeptBudget = size_t(5) << 17;

// For every frame f, with mu_f and Sigma_f the mean and covariance of z_f
// given every frame's points: coeffMeans(:, f) <- mu_f, rows fK..fK+K-1 of
// coeffMoments <- Sigma_f + mu_f mu_f' (exactly symmetric), residuals[f] <-
// ||r_f - M_f mu_f||^2 + trace(M_f'M_f Sigma_f), filled(:, :, f) <- the
// centred points, completed by R_f (H0 + sum_k mu_fk Hk); lagMoments <-
// sum over f >= 1 of E[z_f z_{f-1}'] (K x K; zero for F < 2). False when
// the memory could not be allocated; nothing has been written then.
// logLikelihood <- log p(W | cameraRows, basis, noiseVariance, translations,
// a), the log density of every frame's observed entries with the
// coefficients integrated out, by the filter's prediction-error
// decomposition: the sum over frames of log p(frame f | frames before f),
// each from the factors the forward pass forms (0 for a frame that
// observes nothing, and for no frame). For a = 0 it is modePosteriorAll's
// to rounding.
//
// depthPrecision lambda > 0 adds the depth prior's pseudo-observations (see
// projectDepth in frameProjection.h): every frame's every point, seen or
// not, observed at depth 0 along the camera's viewing direction with
// variance 1 / lambda. The posterior is then given those zeros too, and
// logLikelihood is log p(W, zeros | ...), their normaliser included;
// residuals stay those of the observed entries.
//
// Layouts as modePosteriorAll's (see modePosteriorAll.h); any output may be
// nullptr and is then not written. Requires noiseVariance > 0, 0 <= a < 1
// and F <= INT32_MAX / 2. keptBudget bounds the values kept between the
// passes (see smootherKeptBudget); the results do not depend on it.
bool modeSmootherAll(const double* W, const double* cameraRows, const double* basis, double noiseVariance,
                     const double* translations, double a, int32_t P, int32_t F, int32_t K, double* coeffMeans,
                     double* coeffMoments, double* residuals, double* filled, double* lagMoments,
                     double* logLikelihood = nullptr, double depthPrecision = 0,
                     size_t keptBudget = smootherKeptBudget);
