#include "posterior/framePosterior.h"

#include <cmath>

#include "host/sizeArithmetic.h"
#include "posterior/choleskySystem.h"
#include "posterior/frameProjection.h"

bool frameScratchValues(int32_t P, int32_t K, size_t* values)
{
    size_t projected = 0, squares = 0;
    if (!sizeProduct(2 * size_t(P), size_t(K) + 1, &projected)) return false;
    if (!sizeProduct(size_t(K), size_t(K), &squares) || !sizeProduct(squares, 3, &squares)) return false;
    return !__builtin_add_overflow(projected, squares, values);
}

double framePosterior(const double* w, const double* camera, const double* basis, const double* translation,
                      double noiseVariance, int32_t P, int32_t K, double* mean, double* moments,
                      std::ptrdiff_t momentStride, double* filled, double* scratch, double* logLikelihood)
{
    const std::ptrdiff_t entries = 2 * std::ptrdiff_t(P);
    const std::ptrdiff_t modes = K;
    double* projected = scratch;                     // K x 2P, mode-major: column k of M at projected + 2Pk
    double* residual = projected + modes * entries;  // 2P: r, then r - M mu
    double* gram = residual + entries;               // K x K: M'M
    double* factor = gram + modes * modes;           // K x K: the Cholesky factor of A, then its inverse
    double* sigma = factor + modes * modes;          // K x K: Sigma

    const std::ptrdiff_t observed = projectFrame(w, camera, basis, translation, P, K, projected, residual);

    double e = 0.0;
    if (observed == 0) {
        // The prior: mu = 0, E[zz'] = Sigma = I, e = 0.
        for (std::ptrdiff_t k = 0; k < modes; ++k) mean[k] = 0.0;
        for (std::ptrdiff_t l = 0; l < modes; ++l)
            for (std::ptrdiff_t k = 0; k < modes; ++k) moments[k + momentStride * l] = k == l ? 1.0 : 0.0;
        if (logLikelihood) *logLikelihood = 0.0;
    } else {
        // gram = M'M; mean = M'r / s2.
        frameInformation(projected, residual, noiseVariance, P, K, gram, mean);

        // A = I + M'M / s2 (lower half), and its Cholesky factor.
        for (std::ptrdiff_t l = 0; l < modes; ++l) {
            for (std::ptrdiff_t k = l; k < modes; ++k) {
                const double scaled = gram[k + modes * l] / noiseVariance;
                factor[k + modes * l] = k == l ? 1.0 + scaled : scaled;
            }
        }
        choleskyFactor(factor, K);

        // log det A = 2 sum_k log L_kk, read before the factor is inverted in place.
        double logDeterminant = 0.0;
        if (logLikelihood)
            for (std::ptrdiff_t k = 0; k < modes; ++k) logDeterminant += std::log(factor[k + modes * k]);
        logDeterminant *= 2.0;

        // mu = A^{-1} (M'r / s2)
        choleskySolve(factor, K, mean);

        // Sigma = A^{-1}; E[zz'] = Sigma + mu mu'
        choleskyInverse(factor, K, sigma);
        for (std::ptrdiff_t l = 0; l < modes; ++l)
            for (std::ptrdiff_t k = 0; k < modes; ++k)
                moments[k + momentStride * l] = sigma[k + modes * l] + mean[k] * mean[l];

        // e = ||r - M mu||^2 + trace(M'M Sigma)
        double misfit = 0.0;
        e = expectedResidual(projected, residual, gram, mean, sigma, P, K, logLikelihood ? &misfit : nullptr);

        // The prior is N(0, I): L = I, and the shift of the mean is mu itself.
        if (logLikelihood) {
            double shiftSquare = 0.0;
            for (std::ptrdiff_t k = 0; k < modes; ++k) shiftSquare += mean[k] * mean[k];
            *logLikelihood = observedLogDensity(2 * observed, noiseVariance, logDeterminant, misfit, shiftSquare);
        }
    }

    if (filled) fillFrame(w, camera, basis, translation, mean, P, K, filled);
    return e;
}
