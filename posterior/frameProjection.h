// The pieces of one frame's mode posterior that do not depend on the prior:
// the projected modes M and the residual r of the mean shape at the
// observed points, the information they carry, the expected squared
// residual of a Gaussian posterior and the completed points.
//
// Frame model: w_p = R (H0_p + sum_k z_k Hk_p) + t + noise for every point
// p, noise white of variance s2 on each coordinate. A point is observed
// when neither of its two coordinates is NaN. Over the observed points O,
// M (2|O| x K) has column k = vec(R Hk_p, p in O) and r = vec(w_p - t -
// R H0_p, p in O). Here both are held over all 2P entries with zeros at the
// points not observed, so that sums over all entries get nothing from them.
//
// w holds the frame's 2 x P points, camera its rows R row-major (first row
// in camera[0..2], second in camera[3..5]), basis the 3 x P x (K+1) blocks
// H0, H1, ..., HK (element (i, p, k) at i + 3p + 3Pk), translation t.
// NaN or Inf in camera, basis or translation make NaN (or Inf) of what they
// reach and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

// projected <- M, K columns of 2P entries (column k at projected + 2Pk); residual <- r (2P); returns |O|.
std::ptrdiff_t projectFrame(const double* w, const double* camera, const double* basis, const double* translation,
                            int32_t P, int32_t K, double* projected, double* residual);

// gram <- M'M (K x K, both halves, exactly symmetric); information <- M'r / s2 (K).
void frameInformation(const double* projected, const double* residual, double noiseVariance, int32_t P, int32_t K,
                      double* gram, double* information);

// Returns ||r - M mu||^2; residual <- r - M mu (in place).
double subtractPrediction(const double* projected, double* residual, const double* mean, int32_t P, int32_t K);

// Returns ||r - M mu||^2 and difference <- r - M mu (2P), residual left as
// it is: the bits of subtractPrediction. difference may be residual.
double predictionMisfit(const double* projected, const double* residual, const double* mean, int32_t P, int32_t K,
                        double* difference);

// Returns ||r - M mu||^2 + trace(M'M Sigma), the expected squared residual
// over the observed entries under z ~ N(mu, Sigma): a sum of squares and a
// trace, which cannot cancel below zero. residual <- r - M mu (in place);
// misfit (when not nullptr) <- ||r - M mu||^2. sigma is K x K with column
// stride K.
double expectedResidual(const double* projected, double* residual, const double* gram, const double* mean,
                        const double* sigma, int32_t P, int32_t K, double* misfit = nullptr);

// The log density of n observed entries r ~ N(M m, s2 I + M P M') under a
// Gaussian prior z ~ N(m, P), P = L L', from the pieces of its posterior
// N(mu, .): with B = I + L'M'ML / s2,
//   log det(s2 I + M P M') = n log s2 + log det B      (determinant lemma)
//   quadratic form         = ||r - M mu||^2 / s2 + ||inv(L)(mu - m)||^2
// (Woodbury), both sums of squares and logs of pivots, so nothing cancels.
// Returns -(n log(2 pi s2) + logDeterminant + misfit / s2 + shiftSquare) / 2
// with logDeterminant = log det B, misfit = ||r - M mu||^2 and shiftSquare =
// ||inv(L)(mu - m)||^2.
double observedLogDensity(std::ptrdiff_t entries, double noiseVariance, double logDeterminant, double misfit,
                          double shiftSquare);

// The depth prior's pseudo-observations of the frame: every point's shape,
// seen or not, along the camera's viewing direction d = R(1, :) x R(2, :)
// is observed as 0 with variance 1 / lambda. D (P x K) has column k =
// (d'Hk_p, every p) and r_d = (0 - d'H0_p, every p).
// projected <- D, K columns of P entries (column k at projected + Pk);
// residual <- r_d (P).
void projectDepth(const double* camera, const double* basis, int32_t P, int32_t K, double* projected,
                  double* residual);

// gram <- D'D (K x K, both halves, exactly symmetric); information <- D'r_d (K).
void depthInformation(const double* projected, const double* residual, int32_t P, int32_t K, double* gram,
                      double* information);

// Returns ||r_d - D mu||^2; r_d is left unchanged.
double depthMisfit(const double* projected, const double* residual, const double* mean, int32_t P, int32_t K);

// filled <- 2 x P points: w_p - t for an observed point, the prediction R (H0_p + sum_k mu_k Hk_p) for one that is not.
void fillFrame(const double* w, const double* camera, const double* basis, const double* translation,
               const double* mean, int32_t P, int32_t K, double* filled);
