// The Kalman filter and Rauch-Tung-Striebel smoother of the mode
// coefficients along the frames, one frame per call, over flat K x K
// column-major matrices (element (i, j) at i + K*j) and K-vectors.
//
// Chain prior: z_1 ~ N(0, I), z_f = a z_{f-1} + e_f, e_f ~ N(0, (1 - a^2) I),
// 0 <= a < 1, so every z_f is N(0, I) on its own. Frame f's observed points
// add the precision J_f and the information vector h_f (J_f = M_f'M_f / s2,
// h_f = M_f'r_f / s2, see frameProjection.h).
//
// Symmetric positive definite systems go through Cholesky factors (Eigen's
// LLT, in place, on the caller's memory): nothing is inverted explicitly and
// nothing is allocated. A system that is not positive definite (NaN, Inf or
// overflow in its inputs) makes NaN of the results it feeds; none crashes.
#pragma once

#include <cstddef>
#include <cstdint>

// values = 4K^2 + 2K, the scratch of one step; false when it does not fit in a size_t.
bool chainScratchValues(int32_t K, size_t* values);

// predictedMean <- a m, predictedCovariance <- a^2 P + (1 - a^2) I. For
// a = 0 the prior N(0, I) exactly, whatever m and P hold.
void predictFrame(const double* mean, const double* covariance, double a, int32_t K, double* predictedMean,
                  double* predictedCovariance);

// The filtered frame from its predicted one and its observations:
//   covariance <- inv(inv(P-) + J),  mean <- covariance (inv(P-) m- + h),
// formed as L inv(B) L' and L inv(B) (inv(L) m- + L'h) with P- = L L' and
// B = I + L'JL, which is at least I. precision == nullptr is a frame that
// observes nothing: it carries the predicted frame through unchanged.
// covariance is exactly symmetric. For the frame's log-likelihood given the
// frames before it (see observedLogDensity in frameProjection.h), when not
// nullptr: logDeterminant <- log det B (twice the sum of the logs of its
// factor's pivots) and shiftSquare <- ||inv(L)(mean - m-)||^2; both 0 for a
// frame that observes nothing, NaN when a system is not positive definite.
void updateFrame(const double* predictedMean, const double* predictedCovariance, const double* precision,
                 const double* information, int32_t K, double* mean, double* covariance, double* scratch,
                 double* logDeterminant = nullptr, double* shiftSquare = nullptr);

// One step back: with C = a P inv(P-_next) (P, m the filtered frame, P-_next,
// m-_next the next frame's predicted one, mu_next, Sigma_next its smoothed):
//   mean <- m + C (mu_next - m-_next)
//   covariance <- P + C (Sigma_next - P-_next) C'   (exactly symmetric)
//   crossCovariance <- Cov(z_next, z) = Sigma_next C'
// mean and covariance hold the filtered frame on entry. For a = 0, C = 0:
// the filtered frame stays as it is and crossCovariance is 0.
void smoothFrame(double* mean, double* covariance, const double* predictedNextMean,
                 const double* predictedNextCovariance, const double* nextMean, const double* nextCovariance,
                 double a, int32_t K, double* crossCovariance, double* scratch);
