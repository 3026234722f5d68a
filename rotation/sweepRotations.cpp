#include "rotation/sweepRotations.h"

#include "host/hostApi.h"
#include "rotation/frameMoments.h"
#include "rotation/sweepFrames.h"

namespace {

// The temporaries of one call, in the order they are created and destroyed.
enum Temporary {
    TMP_IMAGE_ENERGY,   // 1 x F
    TMP_SHAPE_SCATTER,  // 9 x F
    TMP_CROSS_SCATTER,  // 6 x F
    TMP_PROJ_ROWS,      // 2 x 3
    TMP_PROJ_ROWS_JAC,  // 6 x 4
    TMP_PROJ_GRAM,      // 3 x 3
    TMP_PROJ_GRAM_JAC,  // 9 x 4
    TMP_TRIAL_QUAT,     // 4 x 1
    TMP_GRADIENT,       // 4 x 1
    TMP_COUNT
};

// Destroys the temporaries created so far, in creation order.
void destroyTemporaries(mxArray* const* temporaries)
{
    for (int t = 0; t < TMP_COUNT; ++t) {
        if (temporaries[t]) mxDestroyArray(temporaries[t]);
    }
}

// Creates temporaries[first..last] as real double matrices; false (after destroying all) if one fails.
bool createTemporaries(mxArray** temporaries, const mwSize (*shapes)[2], int first, int last)
{
    for (int t = first; t <= last; ++t) {
        temporaries[t] = mxCreateDoubleMatrix(shapes[t][0], shapes[t][1], mxREAL);
        if (!temporaries[t]) {
            destroyTemporaries(temporaries);
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t sweepTemporaryBytes(int32_t F)
{
    return sizeof(double) * (16 * static_cast<uint64_t>(F) + 83);
}

bool sweepRotations(const double* W, const double* S, const double* Q0, int32_t P, int32_t F, double* quats,
                    double* costs)
{
    const int64_t quatValues = 4 * static_cast<int64_t>(F);
    // Start from Q0 as given (not normalised); a negative cost marks a frame with no recorded cost.
    for (int64_t k = 0; k < quatValues; ++k) quats[k] = Q0[k];
    for (int32_t f = 0; f < F; ++f) costs[f] = -1.0;

    const mwSize frames = static_cast<mwSize>(F);
    const mwSize shapes[TMP_COUNT][2] = {{1, frames}, {9, frames}, {6, frames}, {2, 3}, {6, 4},
                                         {3, 3},      {9, 4},      {4, 1},      {4, 1}};
    mxArray* temporaries[TMP_COUNT] = {};

    // The three moment arrays, then the moments of every frame.
    if (!createTemporaries(temporaries, shapes, TMP_IMAGE_ENERGY, TMP_CROSS_SCATTER)) return false;
    double* imageEnergy = mxGetPr(temporaries[TMP_IMAGE_ENERGY]);
    double* shapeScatter = mxGetPr(temporaries[TMP_SHAPE_SCATTER]);
    double* crossScatter = mxGetPr(temporaries[TMP_CROSS_SCATTER]);

    frameMoments(W, S, P, F, imageEnergy, shapeScatter, crossScatter);

    // The scratch arrays shared by every descent.
    if (!createTemporaries(temporaries, shapes, TMP_PROJ_ROWS, TMP_GRADIENT)) return false;
    double* projRows = mxGetPr(temporaries[TMP_PROJ_ROWS]);
    double* projRowsJac = mxGetPr(temporaries[TMP_PROJ_ROWS_JAC]);
    double* projGram = mxGetPr(temporaries[TMP_PROJ_GRAM]);
    double* projGramJac = mxGetPr(temporaries[TMP_PROJ_GRAM_JAC]);
    double* trialQuat = mxGetPr(temporaries[TMP_TRIAL_QUAT]);
    double* gradient = mxGetPr(temporaries[TMP_GRADIENT]);

    sweepFrames(imageEnergy, shapeScatter, crossScatter, F, quats, costs,
                DescentScratch{projRows, projRowsJac, projGram, projGramJac, trialQuat, gradient});

    destroyTemporaries(temporaries);
    return true;
}
