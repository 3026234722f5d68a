// [Q, costs] = rotationSweep(W, S, Q0): the host binding of sweepRotations.
#include <cstdint>

#include "host/hostApi.h"
#include "host/hostCounts.h"
#include "host/hostErrors.h"
#include "rotation/sweepRotations.h"

namespace {

const char* const moduleName = "rotationSweep";

enum { IN_W, IN_S, IN_Q0, IN_COUNT };
enum { OUT_QUATS, OUT_COSTS, OUT_COUNT };

const char* const inputNames[IN_COUNT] = {"W", "S", "Q0"};

// Raises invalidShape unless the input holds at least `needed` values, described by `layout`.
void requireValues(const mxArray* input, const char* name, uint64_t needed, const char* layout)
{
    size_t held = 0;
    if (!hostValueCount(input, &held)) {
        raiseHostError(moduleName, tooLarge, "%s has more values than can be counted.", name);
    }
    if (static_cast<uint64_t>(held) < needed) {
        raiseHostError(moduleName, invalidShape, "%s must hold %s = %llu values; it holds %llu.", name, layout,
                       static_cast<unsigned long long>(needed), static_cast<unsigned long long>(held));
    }
}

}  // namespace

// Q = 4 x F refined quaternions, costs = 1 x F recorded costs, from W (2 x P x F), S (3 x P x F), Q0 (4 x F).
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Argument counts and classes; inputs past the third are ignored.
    if (nrhs < IN_COUNT) {
        raiseHostError(moduleName, notEnoughInputs,
                       "Three inputs are needed: W (2 x P x F), S (3 x P x F) and Q0 (4 x F); got %d.", nrhs);
    }
    if (nlhs > OUT_COUNT) {
        raiseHostError(moduleName, tooManyOutputs,
                       "At most two outputs, Q and costs, can be returned; %d were requested.", nlhs);
    }
    for (int in = 0; in < IN_COUNT; ++in) {
        if (!hostIsFullDouble(prhs[in])) {
            raiseHostError(moduleName, invalidInput, "%s must be a full double array, not %s.", inputNames[in],
                           hostClassDescription(prhs[in]));
        }
    }

    // The data first: for a complex input Octave builds the separate real
    // part here, and dimensions read before that would be lost with the
    // array's former representation.
    const double* wData = mxGetPr(prhs[IN_W]);
    const double* sData = mxGetPr(prhs[IN_S]);
    const double* q0Data = mxGetPr(prhs[IN_Q0]);

    // P and F from the dimensions of W: 2 x P, or 2 x P x F (later dimensions ignored).
    const mxArray* W = prhs[IN_W];
    const mwSize wDims = mxGetNumberOfDimensions(W);
    const mwSize* wSize = mxGetDimensions(W);
    if (wSize[0] != 2) {
        raiseHostError(moduleName, invalidShape, "W must have two rows (2 x P x F); it has %llu.",
                       static_cast<unsigned long long>(wSize[0]));
    }
    int32_t P = 0;
    int32_t F = 1;
    if (!hostToCount(wSize[1], &P) || P > INT32_MAX / 2) {
        raiseHostError(moduleName, tooLarge, "W has %llu points (columns); at most %d are supported.",
                       static_cast<unsigned long long>(wSize[1]), INT32_MAX / 2);
    }
    if (wDims > 2 && !hostToCount(wSize[2], &F)) {
        raiseHostError(moduleName, tooLarge, "W has %llu frames (third dimension); at most %d are supported.",
                       static_cast<unsigned long long>(wSize[2]), INT32_MAX);
    }

    // Every value the sweep reads must exist: 2PF of W, 3PF of S, 4F of Q0.
    const uint64_t pointFrames = static_cast<uint64_t>(P) * static_cast<uint64_t>(F);
    requireValues(W, "W", 2 * pointFrames, "2*P*F");
    requireValues(prhs[IN_S], "S", 3 * pointFrames, "3*P*F");
    requireValues(prhs[IN_Q0], "Q0", 4 * static_cast<uint64_t>(F), "4*F");

    // The two outputs, then the sweep on the inputs' real parts.
    const mwSize frames = static_cast<mwSize>(F);
    mxArray* quats = mxCreateDoubleMatrix(4, frames, mxREAL);
    if (!quats) {
        raiseHostError(moduleName, outOfMemory, "Out of memory: Q (4 x %d) needs %llu bytes.", F,
                       static_cast<unsigned long long>(32 * static_cast<uint64_t>(F)));
    }
    mxArray* costs = mxCreateDoubleMatrix(1, frames, mxREAL);
    if (!costs) {
        mxDestroyArray(quats);
        raiseHostError(moduleName, outOfMemory, "Out of memory: costs (1 x %d) needs %llu bytes.", F,
                       static_cast<unsigned long long>(8 * static_cast<uint64_t>(F)));
    }
    if (!sweepRotations(wData, sData, q0Data, P, F, mxGetPr(quats), mxGetPr(costs))) {
        mxDestroyArray(quats);
        mxDestroyArray(costs);
        raiseHostError(moduleName, outOfMemory, "Out of memory: the sweep of %d frames needs %llu bytes of working memory.",
                       F, static_cast<unsigned long long>(sweepTemporaryBytes(F)));
    }

    // The host gives room for max(nlhs, 1) outputs: costs go out only when asked for.
    plhs[OUT_QUATS] = quats;
    if (nlhs > OUT_COSTS) {
        plhs[OUT_COSTS] = costs;
    } else {
        mxDestroyArray(costs);
    }
}
