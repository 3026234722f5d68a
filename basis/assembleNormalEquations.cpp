#include "basis/assembleNormalEquations.h"

#include <cstring>

namespace {

// matrix[0 .. rows*cols-1] = 0.0.
void fillZero(RowMatrix matrix, size_t rows, size_t cols)
{
    if (rows * cols != 0) std::memset(matrix[0], 0, rows * cols * sizeof(double));
}

// bytes of the rows x cols matrix that could not be had (SIZE_MAX when not
// even representable); never 0, since a table has at least one entry.
size_t failedBytes(int32_t rows, int32_t cols)
{
    size_t bytes = SIZE_MAX;
    matrixByteSize(rows, cols, &bytes);
    return bytes;
}

}  // namespace

size_t assembleNormalEquations(RowMatrix firstCoords, RowMatrix secondCoords, RowMatrix coeffMeans,
                               RowMatrix coeffMoments, RowMatrix cameraRows, int32_t frameCount,
                               int32_t pointCount, int32_t modeCount, RowMatrix normalMatrix,
                               RowMatrix normalRhs)
{
    const size_t F = static_cast<size_t>(frameCount);
    const size_t P = static_cast<size_t>(pointCount);
    const size_t K = static_cast<size_t>(modeCount);
    const size_t weights = K + 1;     // mean shape and K modes
    const size_t blockLength = 3 * P; // entries per basis block

    // The working matrices. Every point's diagonal block of the projection
    // and of the Gram matrix is the same 2 x 3 and 3 x 3 block, so those
    // two are held as that one block: the projection is frameRotation itself.
    RowMatrix frameMeasurements = newZeroMatrix(1, 2 * pointCount);
    RowMatrix momentMatrix = newZeroMatrix(modeCount + 1, modeCount + 1);
    RowMatrix frameRotation = newZeroMatrix(2, 3);
    RowMatrix gramMatrix = newZeroMatrix(3, 3);
    RowMatrix backProjected = newZeroMatrix(1, 3 * pointCount);
    size_t missing = 0;
    if (!frameMeasurements) missing = failedBytes(1, 2 * pointCount);
    else if (!momentMatrix) missing = failedBytes(modeCount + 1, modeCount + 1);
    else if (!frameRotation) missing = failedBytes(2, 3);
    else if (!gramMatrix) missing = failedBytes(3, 3);
    else if (!backProjected) missing = failedBytes(1, 3 * pointCount);
    if (missing != 0) {
        releaseMatrix(frameMeasurements);
        releaseMatrix(momentMatrix);
        releaseMatrix(frameRotation);
        releaseMatrix(gramMatrix);
        releaseMatrix(backProjected);
        return missing;
    }

    double* w = frameMeasurements[0];
    double* g = backProjected[0];
    double* rhs = normalRhs[0];
    for (size_t f = 0; f < F; ++f) {
        // Measurements w_f = (u_f0, v_f0, u_f1, v_f1, ...).
        fillZero(frameMeasurements, 1, 2 * P);
        for (size_t p = 0; p < P; ++p) {
            w[2 * p] = firstCoords[f][p];
            w[2 * p + 1] = secondCoords[f][p];
        }

        // Moments Z_f: 1, the means in row and column 0, the second moments as given.
        fillZero(momentMatrix, weights, weights);
        momentMatrix[0][0] = 1.0;
        for (size_t i = 1; i <= K; ++i) {
            momentMatrix[i][0] = coeffMeans[i - 1][f];
            momentMatrix[0][i] = coeffMeans[i - 1][f];
        }
        for (size_t i = 1; i <= K; ++i) {
            for (size_t j = 1; j <= K; ++j) {
                momentMatrix[i][j] = coeffMoments[f * K + i - 1][j - 1];
            }
        }

        // Rotation rows a_f (row f) and b_f (row F + f); this is also every
        // point's block of the orthographic projection.
        for (size_t c = 0; c < 3; ++c) {
            frameRotation[0][c] = cameraRows[f][c];
            frameRotation[1][c] = cameraRows[F + f][c];
        }
        const double* a = frameRotation[0];
        const double* b = frameRotation[1];

        // Gram block G_f = a a' + b b', the same for every point.
        fillZero(gramMatrix, 3, 3);
        for (size_t r = 0; r < 3; ++r) {
            for (size_t c = 0; c < 3; ++c) gramMatrix[r][c] = a[r] * a[c] + b[r] * b[c];
        }

        // T += Z_f (x) G_f: one addition per entry per frame.
        for (size_t j = 0; j < weights; ++j) {
            for (size_t k = 0; k < weights; ++k) {
                const double z = momentMatrix[j][k];
                for (size_t r = 0; r < 3; ++r) {
                    double* row = normalMatrix[3 * j + r] + 3 * k;
                    for (size_t c = 0; c < 3; ++c) row[c] += z * gramMatrix[r][c];
                }
            }
        }

        // Back-projection g_f(3p + c) = a(c) u_fp + b(c) v_fp.
        fillZero(backProjected, 1, blockLength);
        for (size_t p = 0; p < P; ++p) {
            for (size_t c = 0; c < 3; ++c) g[3 * p + c] = a[c] * w[2 * p] + b[c] * w[2 * p + 1];
        }

        // normalRhs += z_f (x) g_f; block 0 has weight 1 and takes g_f as it is.
        for (size_t i = 0; i < blockLength; ++i) rhs[i] += g[i];
        for (size_t k = 1; k <= K; ++k) {
            const double mean = coeffMeans[k - 1][f];
            double* block = rhs + k * blockLength;
            for (size_t i = 0; i < blockLength; ++i) block[i] += mean * g[i];
        }
    }

    releaseMatrix(frameMeasurements);
    releaseMatrix(momentMatrix);
    releaseMatrix(frameRotation);
    releaseMatrix(gramMatrix);
    releaseMatrix(backProjected);
    return 0;
}
