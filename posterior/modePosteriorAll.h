// One call of the mode posterior: framePosterior for every frame of a
// sequence, with all scratch allocated once.
#pragma once

#include <cstddef>
#include <cstdint>

// values = frameScratchValues(P, K) + K + K^2, the scratch of one call; false when it does not fit in a size_t.
bool posteriorScratchValues(int32_t P, int32_t K, size_t* values);

// For every frame f: coeffMeans(:, f) <- mu_f, rows fK..fK+K-1 of coeffMoments <- E[zz']_f, residuals[f] <- e_f, filled(:, :, f) <- the centred, completed points; false when the scratch could not be allocated.
//
// W is 2 x P x F, cameraRows 2F x 3 (row f the first camera row of frame f,
// row F+f its second), basis 3 x P x (K+1), translations 2 x F, all
// column-major; coeffMeans is K x F, coeffMoments F*K x K, residuals 1 x F,
// filled 2 x P x F. logLikelihood <- log p(W | cameraRows, basis,
// noiseVariance, translations), the log density of every frame's observed
// entries with the coefficients integrated out: the sum over frames of
// framePosterior's log-likelihood (0 for no frame, or none that observes a
// point). Any output may be nullptr and is then not written.
// Requires noiseVariance > 0 and F <= INT32_MAX / 2. On failure nothing has
// been written.
bool modePosteriorAll(const double* W, const double* cameraRows, const double* basis, double noiseVariance,
                      const double* translations, int32_t P, int32_t F, int32_t K, double* coeffMeans,
                      double* coeffMoments, double* residuals, double* filled, double* logLikelihood = nullptr);
