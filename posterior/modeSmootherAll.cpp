#include "posterior/modeSmootherAll.h"

#include <cmath>
#include <new>

#include "host/sizeArithmetic.h"
#include "host/hostMemory.h"
#include "posterior/chainSmoother.h"
#include "posterior/frameProjection.h"

namespace {

// R_f row-major from cameraRows (2F x 3): row f, then row F+f.
void cameraOf(const double* cameraRows, std::ptrdiff_t frames, std::ptrdiff_t f, double* camera)
{
    for (int c = 0; c < 3; ++c) {
        camera[c] = cameraRows[f + 2 * frames * c];
        camera[3 + c] = cameraRows[frames + f + 2 * frames * c];
    }
}

// The three passes over the frames on memory laid out by the caller.
void smoothAllFrames(const double* W, const double* cameraRows, const double* basis, double noiseVariance,
                     const double* translations, double a, int32_t P, int32_t F, int32_t K, double* coeffMeans,
                     double* coeffMoments, double* residuals, double* filled, double* lagMoments, double* logLikelihood,
                     double depthPrecision, double* scratch, double* kept)
{
    const std::ptrdiff_t frames = F;
    const std::ptrdiff_t modes = K;
    const std::ptrdiff_t square = modes * modes;
    const std::ptrdiff_t entries = 2 * std::ptrdiff_t(P);
    double* means = scratch;                          // K x F: m_f, then mu_f
    double* covariances = means + modes * frames;     // K^2 per frame: P_f, then Sigma_f
    double* grams = covariances + square * frames;    // K^2 per frame: M_f'M_f, for the residuals
    double* projected = grams + square * frames;      // 2P x K: M_f
    double* residual = projected + entries * modes;   // 2P: r_f
    double* gram = residual + entries;                // K x K: J_f = M_f'M_f / s2
    double* information = gram + square;             // K: h_f
    double* predictedMean = information + modes;      // K
    double* predictedCovariance = predictedMean + modes;  // K x K
    double* lag = predictedCovariance + square;       // K x K: the running lag sum
    double* cross = lag + square;                     // K x K: Cov(z_{f+1}, z_f)
    double* chain = cross + square;                   // chainScratchValues(K)
    size_t chainValues = 0;
    chainScratchValues(K, &chainValues);
    double* depthProjected = chain + chainValues;     // P x K: D_f, the depth prior's
    double* depthResidual = depthProjected + std::ptrdiff_t(P) * modes;  // P: r_d
    double* depthGram = depthResidual + P;            // K x K: D_f'D_f
    double* depthInfo = depthGram + square;           // K: D_f'r_d
    const bool depthPrior = depthPrecision > 0;
    // With kept (see keptValues), every frame's M_f, r_f and |O_f| from the
    // forward pass, for the residuals at the end; without it, M_f and r_f are
    // formed again there in projected and residual.
    double* keptProjected = kept;                                          // 2P x K per frame
    double* keptResiduals = kept ? keptProjected + entries * modes * frames : nullptr;  // 2P per frame
    double* keptObserved = kept ? keptResiduals + entries * frames : nullptr;           // 1 per frame
    const double logTwoPi = 1.8378770664093454835606594728112353;  // log(2 pi)

    // Forward: filter every frame from the one before it, and sum the log
    // densities of the frames' observed entries given the frames before.
    double camera[6];
    double logSum = 0.0;
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        double* m = means + modes * f;
        double* covariance = covariances + square * f;
        if (f == 0) {
            predictFrame(nullptr, nullptr, 0.0, K, predictedMean, predictedCovariance);
        } else {
            predictFrame(means + modes * (f - 1), covariances + square * (f - 1), a, K, predictedMean,
                         predictedCovariance);
        }
        cameraOf(cameraRows, frames, f, camera);
        double* frameProjected = kept ? keptProjected + entries * modes * f : projected;
        double* frameResidual = kept ? keptResiduals + entries * f : residual;
        const std::ptrdiff_t observed = projectFrame(W + entries * f, camera, basis, translations + 2 * f, P, K,
                                                     frameProjected, frameResidual);
        if (kept) keptObserved[f] = double(observed);
        const double* precision = nullptr;
        if (observed > 0) {
            // M_f'M_f is kept for the residuals at the end.
            double* frameGram = grams + square * f;
            frameInformation(frameProjected, frameResidual, noiseVariance, P, K, frameGram, information);
            for (std::ptrdiff_t i = 0; i < square; ++i) gram[i] = frameGram[i] / noiseVariance;
            precision = gram;
        }
        if (depthPrior) {
            // The depth prior's zero depths of every point, with their own
            // variance 1 / lambda: their information joins the frame's.
            projectDepth(camera, basis, P, K, depthProjected, depthResidual);
            depthInformation(depthProjected, depthResidual, P, K, depthGram, depthInfo);
            for (std::ptrdiff_t i = 0; i < square; ++i) {
                gram[i] = (observed > 0 ? gram[i] : 0.0) + depthPrecision * depthGram[i];
            }
            for (std::ptrdiff_t k = 0; k < modes; ++k) {
                information[k] = (observed > 0 ? information[k] : 0.0) + depthPrecision * depthInfo[k];
            }
            precision = gram;
        }
        double logDeterminant = 0.0, shiftSquare = 0.0;
        updateFrame(predictedMean, predictedCovariance, precision, information, K, m, covariance, chain,
                    logLikelihood ? &logDeterminant : nullptr, logLikelihood ? &shiftSquare : nullptr);
        if (logLikelihood && (observed > 0 || depthPrior)) {
            // r_f - M_f m_f goes to residual, so that a kept r_f stays as it is.
            double misfit = observed > 0 ? predictionMisfit(frameProjected, frameResidual, m, P, K, residual) : 0.0;
            double depthTerm = 0.0;
            if (depthPrior) {
                // The zero depths' share: their misfit at the noise's scale,
                // and their own normaliser, P log(2 pi / lambda).
                misfit += noiseVariance * depthPrecision * depthMisfit(depthProjected, depthResidual, m, P, K);
                depthTerm = -0.5 * double(P) * (logTwoPi - std::log(depthPrecision));
            }
            logSum += observedLogDensity(2 * observed, noiseVariance, logDeterminant, misfit, shiftSquare) + depthTerm;
        }
    }

    // Backward: smooth every frame from the one after it, summing the lag moments.
    for (std::ptrdiff_t i = 0; i < square; ++i) lag[i] = 0.0;
    for (std::ptrdiff_t f = frames - 2; f >= 0; --f) {
        double* m = means + modes * f;
        const double* next = m + modes;
        predictFrame(m, covariances + square * f, a, K, predictedMean, predictedCovariance);
        smoothFrame(m, covariances + square * f, predictedMean, predictedCovariance, next,
                    covariances + square * (f + 1), a, K, cross, chain);
        // E[z_{f+1} z_f'] = Cov(z_{f+1}, z_f) + mu_{f+1} mu_f'
        for (std::ptrdiff_t l = 0; l < modes; ++l)
            for (std::ptrdiff_t k = 0; k < modes; ++k) lag[k + modes * l] += cross[k + modes * l] + next[k] * m[l];
    }

    // The outputs of every frame from its smoothed mean and covariance.
    const std::ptrdiff_t momentRows = frames * modes;
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        const double* mu = means + modes * f;
        const double* sigma = covariances + square * f;
        if (coeffMeans)
            for (std::ptrdiff_t k = 0; k < modes; ++k) coeffMeans[modes * f + k] = mu[k];
        if (coeffMoments)
            for (std::ptrdiff_t l = 0; l < modes; ++l)
                for (std::ptrdiff_t k = 0; k < modes; ++k)
                    coeffMoments[modes * f + k + momentRows * l] = sigma[k + modes * l] + mu[k] * mu[l];
        if (!residuals && !filled) continue;
        cameraOf(cameraRows, frames, f, camera);
        const double* w = W + entries * f;
        const double* translation = translations + 2 * f;
        if (residuals) {
            double* frameProjected = kept ? keptProjected + entries * modes * f : projected;
            double* frameResidual = kept ? keptResiduals + entries * f : residual;
            const std::ptrdiff_t observed =
                kept ? std::ptrdiff_t(keptObserved[f])
                     : projectFrame(w, camera, basis, translation, P, K, frameProjected, frameResidual);
            double e = 0.0;
            if (observed > 0) e = expectedResidual(frameProjected, frameResidual, grams + square * f, mu, sigma, P, K);
            residuals[f] = e;
        }
        if (filled) fillFrame(w, camera, basis, translation, mu, P, K, filled + entries * f);
    }
    if (lagMoments)
        for (std::ptrdiff_t i = 0; i < square; ++i) lagMoments[i] = lag[i];
    if (logLikelihood) *logLikelihood = logSum;
}

// values = F(2P(K + 1) + 1), every frame's M_f, r_f and |O_f|; false when it
// does not fit in a size_t.
bool keptValues(int32_t P, int32_t F, int32_t K, size_t* values)
{
    size_t frame = 0;
    return sizeProduct(2 * size_t(P), size_t(K) + 1, &frame) && !__builtin_add_overflow(frame, size_t(1), &frame) &&
           sizeProduct(frame, size_t(F), values);
}

}  // namespace

bool smootherScratchValues(int32_t P, int32_t F, int32_t K, size_t* values)
{
    size_t square = 0, perFrame = 0, stored = 0, frameStored = 0, projected = 0, chain = 0, depth = 0, total = 0;
    if (!sizeProduct(size_t(K), size_t(K), &square) || __builtin_add_overflow(square, size_t(K), &perFrame) ||
        __builtin_add_overflow(perFrame, square, &frameStored) || !sizeProduct(frameStored, size_t(F), &stored) ||
        !sizeProduct(2 * size_t(P), size_t(K) + 1, &projected) || !chainScratchValues(K, &chain) ||
        !sizeProduct(size_t(P), size_t(K) + 1, &depth))
        return false;
    // Every frame's m, P and M'M; M and r; J, M'r / s2; a predicted frame (K + K^2); the lag sum and one
    // cross-covariance; the chain's scratch; D, r_d, D'D and D'r_d.
    const size_t pieces[] = {stored, projected, perFrame, perFrame, square, square, chain, depth, perFrame};
    for (size_t piece : pieces)
        if (__builtin_add_overflow(total, piece, &total)) return false;
    *values = total;
    return true;
}

bool modeSmootherAll(const double* W, const double* cameraRows, const double* basis, double noiseVariance,
                     const double* translations, double a, int32_t P, int32_t F, int32_t K, double* coeffMeans,
                     double* coeffMoments, double* residuals, double* filled, double* lagMoments,
                     double* logLikelihood, double depthPrecision, size_t keptBudget)
{
    size_t values = 0, bytes = 0;
    if (!smootherScratchValues(P, F, K, &values)) return false;
    // The forward pass's projections are kept for the residuals when they fit the budget.
    size_t kept = 0;
    const bool keep = residuals && keptValues(P, F, K, &kept) && kept <= keptBudget &&
                      !__builtin_add_overflow(values, kept, &values);
    if (!sizeProduct(values, sizeof(double), &bytes)) return false;
    double* scratch = static_cast<double*>(hostAllocate(bytes));
    if (!scratch) return false;
    bool done = true;
    try {
        smoothAllFrames(W, cameraRows, basis, noiseVariance, translations, a, P, F, K, coeffMeans, coeffMoments,
                        residuals, filled, lagMoments, logLikelihood, depthPrecision, scratch,
                        keep ? scratch + (values - kept) : nullptr);
    } catch (const std::bad_alloc&) {
        // Eigen takes the temporaries of its blocked kernels from the heap
        // beyond a size (large K only); their failure is an allocation failure.
        done = false;
    }
    hostRelease(scratch);
    return done;
}
