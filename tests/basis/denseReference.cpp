/*
 * Builds and solves the normal equations the plain way, so that tests can compare another storage
 * scheme with it bit by bit. denseAssemble adds one frame after another into a matrix and a
 * right-hand side that the caller owns; denseSolve then reads both and improves x in place, using
 * denseProduct for its first and its periodic residuals. All three share one ordering of the
 * unknowns: slices of B = 3P entries (mean shape first, then the modes), within a slice by point,
 * then by coordinate. Since results are compared as bits, the order of the sums matters as much as
 * their values.
 */
#include "denseReference.h"

#include <cmath>
#include <cstddef>
#include <vector>

void denseAssemble(RowMatrix firstCoords, RowMatrix secondCoords, RowMatrix coeffMeans, RowMatrix coeffMoments,
                   RowMatrix cameraRows, int32_t F, int32_t P, int32_t K, RowMatrix normalMatrix,
                   RowMatrix normalRhs)
{
    const size_t np = static_cast<size_t>(P);
    const size_t nk = static_cast<size_t>(K);
    const size_t B = 3 * np;
    std::vector<double> measurements(2 * np), moments((nk + 1) * (nk + 1)), rotation(6);
    std::vector<double> projection(2 * np * 3 * np), gram(3 * np * 3 * np), backProjected(3 * np);
    // Row and column 0 of Z belong to the mean shape, whose coefficient is fixed at 1; indices 1
    // to K belong to the modes.
    auto Z = [&](size_t i, size_t j) -> double& { return moments[i * (nk + 1) + j]; };
    auto Pm = [&](size_t i, size_t j) -> double& { return projection[i * 3 * np + j]; };
    auto G = [&](size_t i, size_t j) -> double& { return gram[i * 3 * np + j]; };
    for (size_t f = 0; f < static_cast<size_t>(F); ++f) {
        for (auto& e : measurements) e = 0.0;
        for (size_t p = 0; p < np; ++p) {
            measurements[2 * p] = firstCoords[f][p];
            measurements[2 * p + 1] = secondCoords[f][p];
        }
        for (auto& e : moments) e = 0.0;
        Z(0, 0) = 1.0;
        for (size_t i = 1; i <= nk; ++i) Z(i, 0) = Z(0, i) = coeffMeans[i - 1][f];
        // Frame f owns K consecutive rows of coeffMoments: with K = 2 and f = 3, i = 1 reads row
        // 6. The block is copied as it stands, so a non-symmetric one stays non-symmetric in the
        // matrix.
        for (size_t i = 1; i <= nk; ++i)
            for (size_t j = 1; j <= nk; ++j) Z(i, j) = coeffMoments[f * nk + i - 1][j - 1];
        for (size_t c = 0; c < 3; ++c) {
            rotation[c] = cameraRows[f][c];
            rotation[3 + c] = cameraRows[F + f][c];
        }
        for (auto& e : projection) e = 0.0;
        for (size_t p = 0; p < np; ++p)
            for (size_t c = 0; c < 3; ++c) {
                Pm(2 * p, 3 * p + c) = rotation[c];
                Pm(2 * p + 1, 3 * p + c) = rotation[3 + c];
            }
        for (auto& e : gram) e = 0.0;
        // Every point is seen through the same two camera rows, so the 3 x 3 block is computed for
        // point 0 and copied to the others.
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) G(r, c) = Pm(0, r) * Pm(0, c) + Pm(1, r) * Pm(1, c);
        for (size_t p = 1; p < np; ++p)
            for (size_t r = 0; r < 3; ++r)
                for (size_t c = 0; c < 3; ++c) G(3 * p + r, 3 * p + c) = G(r, c);
        // Only entries joining a point to itself, in the same or another slice, are touched. With
        // P = 2 and K = 1, B is 6 and point 1 has rows 3 to 5 and 9 to 11.
        for (size_t j = 0; j <= nk; ++j)
            for (size_t p = 0; p < np; ++p)
                for (size_t k = 0; k <= nk; ++k)
                    for (size_t r = 0; r < 3; ++r)
                        for (size_t c = 0; c < 3; ++c)
                            normalMatrix[j * B + 3 * p + r][k * B + 3 * p + c] +=
                                Z(j, k) * G(3 * p + r, 3 * p + c);
        for (auto& e : backProjected) e = 0.0;
        for (size_t p = 0; p < np; ++p)
            for (size_t c = 0; c < 3; ++c)
                backProjected[3 * p + c] = Pm(2 * p, 3 * p + c) * measurements[2 * p]
                    + Pm(2 * p + 1, 3 * p + c) * measurements[2 * p + 1];
        for (size_t i = 0; i < B; ++i) {
            normalRhs[0][i] += backProjected[i];
            for (size_t k = 1; k <= nk; ++k) normalRhs[0][k * B + i] += coeffMeans[k - 1][f] * backProjected[i];
        }
    }
}

void denseProduct(int32_t n, int32_t K, RowMatrix A, const double* v, double* out)
{
    const int32_t B = n / (K + 1);
    for (int32_t i = 0; i < n; ++i) {
        // l is the first coordinate of row i's point within slice 0. With n = 24, K = 1 and i =
        // 17: B = 12, 17 % 12 = 5, l = 3, so columns 3 to 5 and 15 to 17 are read.
        const int32_t l = 3 * ((i % B) / 3);
        double sum = 0.0;
        for (int32_t k = 0; k <= K; ++k)
            for (int32_t c = 0; c < 3; ++c) sum += A[i][l + k * B + c] * v[l + k * B + c];
        out[i] = sum;
    }
}

double denseSolve(int32_t n, RowMatrix A, RowMatrix b, int32_t limit, double tolerance, int32_t K, RowMatrix xm)
{
    std::vector<double> r(n), d(n), q(n), ax(n);
    double* x = xm[0];
    denseProduct(n, K, A, x, ax.data());
    double delta = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        r[i] = b[0][i] - ax[i];
        d[i] = r[i];
        delta += r[i] * r[i];
    }
    const int32_t I = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
    if (limit <= 0) return delta;
    const double theta = (tolerance * tolerance) * delta;
    for (int32_t t = 0; delta > theta;) {
        double s = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            double sum = 0.0;
            const int32_t B = n / (K + 1);
            const int32_t l = 3 * ((j % B) / 3);
            for (int32_t k = 0; k <= K; ++k)
                for (int32_t c = 0; c < 3; ++c) sum += A[j][l + k * B + c] * d[l + k * B + c];
            q[j] = sum;
            s += d[j] * q[j];
        }
        // Written as a negation so that a NaN curvature stops the solve as well as a zero or
        // negative one, before x is changed.
        if (!(s > 0.0)) break;
        const double alpha = delta / s;
        for (int32_t j = 0; j < n; ++j) x[j] = x[j] + alpha * d[j];
        if (t % I == 0) {
            denseProduct(n, K, A, x, ax.data());
            for (int32_t j = 0; j < n; ++j) r[j] = b[0][j] - ax[j];
        } else {
            for (int32_t j = 0; j < n; ++j) r[j] = r[j] - alpha * q[j];
        }
        double deltaNew = 0.0;
        for (int32_t j = 0; j < n; ++j) deltaNew += r[j] * r[j];
        const double beta = deltaNew / delta;
        for (int32_t j = 0; j < n; ++j) d[j] = r[j] + beta * d[j];
        delta = deltaNew;
        // t is raised before the test, so limit counts completed iterations and delta already
        // belongs to the updated x.
        if (++t == limit) break;
    }
    return delta;
}
