/*
 * Reduces each frame's points to three fixed-size moments, one frame at a time, so that later cost
 * evaluations need not revisit the points.
 */
#include "rotation/frameMoments.h"

#include "rotation/blas.h"
#include "rotation/dotProduct.h"

void frameMoments(const double* W, const double* S, int32_t P, int32_t F, double* imageEnergy, double* shapeScatter,
                  double* crossScatter)
{
    const char* noTranspose = "N";
    const char* transpose = "C";  // conjugate transpose, the transpose for real data
    const blasInt points = P;
    const blasInt two = 2;
    const blasInt three = 3;
    const double one = 1.0;
    // As beta, zero makes dgemm overwrite its output without reading it, so the result arrays may
    // start uninitialised.
    const double zero = 0.0;
    const int32_t imageValues = 2 * P;  // P <= INT32_MAX / 2
    for (int32_t f = 0; f < F; ++f) {
        // Widened before multiplying: P = 50000 and f = 30000 give an offset of 3000000000, beyond
        // int32_t.
        const double* Wf = W + 2 * static_cast<int64_t>(P) * f;
        const double* Sf = S + 3 * static_cast<int64_t>(P) * f;
        // imageEnergy_f = ||W_f||^2
        imageEnergy[f] = dotProduct(Wf, Wf, imageValues);
        // shapeScatter_f = S_f * S_f'
        dgemm(noTranspose, transpose, &three, &three, &points, &one, Sf, &three, Sf, &three, &zero,
              shapeScatter + 9 * static_cast<int64_t>(f), &three);
        // crossScatter_f = W_f * S_f'
        dgemm(noTranspose, transpose, &two, &three, &points, &one, Wf, &two, Sf, &three, &zero,
              crossScatter + 6 * static_cast<int64_t>(f), &two);
    }
}
