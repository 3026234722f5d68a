// basisSolve(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows)
// -> basisVector (n x 1): the host binding of solveShapeBasis.
#include "basis/solveShapeBasis.h"
#include "host/hostApi.h"
#include "host/hostErrors.h"

namespace {

// OUT_END follows the last output, so its value, 1, doubles as the output limit tested below.
enum { OUT_BASIS_VECTOR, OUT_END };

const char* const moduleName = "basisSolve";

}  // namespace

// Checks the argument counts and classes, runs one solve, stores its column.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // An nlhs of 0 or 1 passes and 2 is refused; mexErrMsgTxt does not return to this function.
    if (nlhs > OUT_END) {
        mexErrMsgTxt("Run-time Error: File: basissolve Line: 1 Column: 1 The function \"basissolve\" was called "
                     "with more than the declared number of outputs (1).");
    }
    if (nrhs > IN_END) {
        mexErrMsgTxt("Run-time Error: File: basissolve Line: 1 Column: 1 The function \"basissolve\" was called "
                     "with more than the declared number of inputs (5).");
    }
    // Together with the test above, this leaves nrhs equal to IN_END, which the loop below needs
    // before it reads prhs[0] to prhs[IN_END - 1].
    if (nrhs < IN_END) {
        raiseHostError(moduleName, notEnoughInputs,
                       "basisSolve needs five inputs (firstCoords, secondCoords, coeffMeans, coeffMoments, "
                       "cameraRows); it was given %d",
                       nrhs);
    }
    for (int i = 0; i < IN_END; ++i) {
        if (!hostIsFullDouble(prhs[i])) {
            raiseHostError(moduleName, invalidInput, "%s (input %d) must be a full double matrix; it is %s",
                           basisInputName(i), i + 1, hostClassDescription(prhs[i]));
        }
    }

    // Both are read only after a null result; message starts unset, so the solve must fill it
    // before returning null.
    HostErrorKind kind = outOfMemory;
    char message[512];
    mxArray* basisVector = solveShapeBasis(prhs[IN_FIRST_COORDS], prhs[IN_SECOND_COORDS], prhs[IN_COEFF_MEANS],
                                           prhs[IN_COEFF_MOMENTS], prhs[IN_CAMERA_ROWS], &kind, message,
                                           sizeof message);
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    if (!basisVector) raiseHostError(moduleName, kind, "%s", message);
    // Stored even when nlhs is 0, since plhs still has room for one result.
    plhs[OUT_BASIS_VECTOR] = basisVector;
}
