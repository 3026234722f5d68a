#include "basisExact/exactBasisSystem.h"

#include <cstddef>

namespace {

// The two rotation rows of frame f: a (row f of cameraRows), b (row F+f).
void frameRows(const double* cameraRows, size_t F, size_t f, double a[3], double b[3])
{
    for (size_t c = 0; c < 3; ++c) {
        a[c] = cameraRows[f + 2 * F * c];
        b[c] = cameraRows[F + f + 2 * F * c];
    }
}

}  // namespace

void formBasisMatrix(const double* coeffMeans, const double* coeffMoments, const double* cameraRows, int32_t F,
                     int32_t K, double* A)
{
    const size_t frames = size_t(F);
    const size_t modes = size_t(K);
    const size_t weights = modes + 1;
    const size_t n = 3 * weights;
    const size_t momentRows = frames * modes;
    for (size_t i = 0; i < n * n; ++i) A[i] = 0.0;

    for (size_t f = 0; f < frames; ++f) {
        double a[3], b[3], G[3][3];
        frameRows(cameraRows, frames, f, a, b);
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) G[r][c] = a[r] * a[c] + b[r] * b[c];
        const double* mean = coeffMeans + modes * f;
        for (size_t k = 0; k < weights; ++k) {
            for (size_t j = 0; j < weights; ++j) {
                // Ebar_f(j, k): 1, the means in row and column 0, the second moment as given.
                double e = 1.0;
                if (j == 0 && k > 0) e = mean[k - 1];
                else if (j > 0 && k == 0) e = mean[j - 1];
                else if (j > 0) e = coeffMoments[(f * modes + j - 1) + momentRows * (k - 1)];
                for (size_t c = 0; c < 3; ++c) {
                    double* column = A + n * (3 * k + c) + 3 * j;
                    for (size_t r = 0; r < 3; ++r) column[r] += e * G[r][c];
                }
            }
        }
    }
}

void formBasisRightHandSides(const double* firstCoords, const double* secondCoords, const double* coeffMeans,
                             const double* cameraRows, int32_t F, int32_t P, int32_t K, double* rhs)
{
    const size_t frames = size_t(F);
    const size_t points = size_t(P);
    const size_t modes = size_t(K);
    const size_t block = 3 * points;  // values of one basis block
    for (size_t i = 0; i < block * (modes + 1); ++i) rhs[i] = 0.0;

    // Point by point, so that the point's coordinates are read down their
    // columns; the frames in ascending order for every entry.
    for (size_t p = 0; p < points; ++p) {
        const double* u = firstCoords + frames * p;
        const double* v = secondCoords + frames * p;
        double* point = rhs + 3 * p;
        for (size_t f = 0; f < frames; ++f) {
            double a[3], b[3], g[3];
            frameRows(cameraRows, frames, f, a, b);
            for (size_t c = 0; c < 3; ++c) g[c] = a[c] * u[f] + b[c] * v[f];
            // Block 0 has weight 1 and takes R_f' w_fp as it is.
            for (size_t c = 0; c < 3; ++c) point[c] += g[c];
            const double* mean = coeffMeans + modes * f;
            for (size_t k = 1; k <= modes; ++k) {
                double* entry = point + k * block;
                for (size_t c = 0; c < 3; ++c) entry[c] += mean[k - 1] * g[c];
            }
        }
    }
}
