// The posterior of one frame's mode coefficients, from its observed points.
//
// Frame model: w_p = R (H0_p + sum_k z_k Hk_p) + t + noise for every point
// p, noise white of variance s2 on each coordinate, z ~ N(0, I_K) a priori.
// A point is observed when neither of its two coordinates is NaN. Over the
// observed points O only, with M (2|O| x K) the matrix whose column k is
// vec(R Hk_p, p in O) and r = vec(w_p - t - R H0_p, p in O):
//     A     = I_K + M'M / s2                (symmetric positive definite)
//     Sigma = inv(A)                        (through the Cholesky factor of A)
//     mu    = Sigma M'r / s2
//     E[zz'] = Sigma + mu mu'
//     e     = ||r - M mu||^2 + trace(M'M Sigma)
// e is the expected squared residual, the sum over observed entries of
// E||w - t - R(H0 + sum_k z_k Hk)||^2, which equals
// ||r||^2 - 2 r'M mu + trace(M'M E[zz']); the form above is a sum of
// squares plus a trace, so it cannot cancel to a negative number. A frame
// without an observed point has the prior: mu = 0, Sigma = I, e = 0.
//
// The frame's log-likelihood is the log density of its observed entries
// with z integrated out, r ~ N(0, s2 I + M M') over the n = 2|O| observed
// coordinates. With L the Cholesky factor of A (determinant lemma and
// Woodbury, see observedLogDensity in frameProjection.h):
//     log p = -(n log(2 pi s2) + 2 sum_k log L_kk + ||r - M mu||^2 / s2 + ||mu||^2) / 2
// and 0 for a frame without an observed point.
#pragma once

#include <cstddef>
#include <cstdint>

// values = 2P(K+1) + 3K^2, the scratch of one frame; false when it does not fit in a size_t.
bool frameScratchValues(int32_t P, int32_t K, size_t* values);

// Returns e; mean <- mu, moments <- E[zz'] (element (i, j) at i + momentStride*j), filled (when not nullptr) <- the frame's centred points, logLikelihood (when not nullptr) <- log p of the frame's observed entries.
//
// w holds the frame's 2 x P points, camera its rows R row-major (first row
// in camera[0..2], second in camera[3..5]), basis the 3 x P x (K+1) blocks
// H0, H1, ..., HK (element (i, p, k) at i + 3p + 3Pk), translation t. filled
// receives 2 x P values: w_p - t for an observed point, the prediction
// R (H0_p + sum_k mu_k Hk_p) for one that is not (both coordinates).
// scratch holds frameScratchValues(P, K) values. noiseVariance must be
// positive; NaN or Inf in camera, basis or translation make NaN (or Inf)
// of what they reach and nothing else.
double framePosterior(const double* w, const double* camera, const double* basis, const double* translation,
                      double noiseVariance, int32_t P, int32_t K, double* mean, double* moments,
                      std::ptrdiff_t momentStride, double* filled, double* scratch, double* logLikelihood = nullptr);
