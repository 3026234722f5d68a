/*
 * Runs framePosterior on every frame in turn and gathers the results into arrays spanning the
 * sequence. One scratch block, sized up front, serves all frames, since each frame overwrites it.
 * Outputs passed as null are skipped or diverted into the block's tail. A false return comes
 * before any output is written.
 */
#include "posterior/modePosteriorAll.h"

#include "host/sizeArithmetic.h"
#include "host/hostMemory.h"
#include "posterior/framePosterior.h"

// Adds K + K^2 values to the frame's own scratch: P = 10, K = 2 gives 72 + 6 = 78.
bool posteriorScratchValues(int32_t P, int32_t K, size_t* values)
{
    size_t frame = 0, square = 0;
    if (!frameScratchValues(P, K, &frame) || !sizeProduct(size_t(K), size_t(K), &square)) return false;
    return !__builtin_add_overflow(frame, size_t(K), values) && !__builtin_add_overflow(*values, square, values);
}

bool modePosteriorAll(const double* W, const double* cameraRows, const double* basis, double noiseVariance,
                      const double* translations, int32_t P, int32_t F, int32_t K, double* coeffMeans,
                      double* coeffMoments, double* residuals, double* filled, double* logLikelihood)
{
    size_t values = 0, bytes = 0;
    if (!posteriorScratchValues(P, K, &values) || !sizeProduct(values, sizeof(double), &bytes)) return false;
    double* scratch = static_cast<double*>(hostAllocate(bytes));
    if (!scratch) return false;
    size_t frameValues = 0;
    // Cannot fail here: posteriorScratchValues has already made this call successfully.
    frameScratchValues(P, K, &frameValues);
    // Where the mean and the moments go when the caller does not want them.
    double* meanScratch = scratch + frameValues;
    double* momentScratch = meanScratch + K;

    const std::ptrdiff_t frames = F;
    const std::ptrdiff_t modes = K;
    const std::ptrdiff_t pointValues = 2 * std::ptrdiff_t(P);
    const std::ptrdiff_t cameraColumn = 2 * frames;  // rows of cameraRows
    // The moments stack as an FK x K column-major matrix, frame f's block starting at row Kf. With
    // F = 3, K = 2, element (0, 1) of frame 1 is at 2 + 6 = 8.
    const std::ptrdiff_t momentStride = coeffMoments ? frames * modes : modes;
    double logSum = 0.0;
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        // R_f row-major: row f and row F+f of cameraRows.
        double camera[6];
        for (int c = 0; c < 3; ++c) {
            camera[c] = cameraRows[f + cameraColumn * c];
            camera[3 + c] = cameraRows[frames + f + cameraColumn * c];
        }
        double* mean = coeffMeans ? coeffMeans + modes * f : meanScratch;
        double* moments = coeffMoments ? coeffMoments + modes * f : momentScratch;
        double* points = filled ? filled + pointValues * f : nullptr;
        double frameLog = 0.0;
        const double e = framePosterior(W + pointValues * f, camera, basis, translations + 2 * f, noiseVariance, P,
                                        K, mean, moments, momentStride, points, scratch,
                                        logLikelihood ? &frameLog : nullptr);
        if (residuals) residuals[f] = e;
        // Adds 0 for a frame with no observed point, or when no log-likelihood was requested.
        logSum += frameLog;
    }
    if (logLikelihood) *logLikelihood = logSum;
    hostRelease(scratch);
    return true;
}
