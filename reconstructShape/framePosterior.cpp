#include "reconstructShape/framePosterior.h"

#include <cmath>

#include "host/hostCounts.h"
#include "reconstructShape/choleskySystem.h"

namespace {

// True when both coordinates of the point at w are numbers.
bool isObserved(const double* w)
{
    return !std::isnan(w[0]) && !std::isnan(w[1]);
}

// row . x for a camera row and a 3-vector, summed in index order.
double rowTimes(const double* row, const double* x)
{
    return row[0] * x[0] + row[1] * x[1] + row[2] * x[2];
}

// sum_i x[i] y[i] for i < n: four running sums over i mod 4, added as
// (s0 + s1) + (s2 + s3), then the last n mod 4 products in index order. The
// four sums are independent, so they advance side by side.
double dotProduct(const double* x, const double* y, std::ptrdiff_t n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::ptrdiff_t i = 0;
    for (; n - i >= 4; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    double sum = (s0 + s1) + (s2 + s3);
    for (; i < n; ++i) sum += x[i] * y[i];
    return sum;
}

}  // namespace

bool frameScratchValues(int32_t P, int32_t K, size_t* values)
{
    size_t projected = 0, squares = 0;
    if (!sizeProduct(2 * size_t(P), size_t(K) + 1, &projected)) return false;
    if (!sizeProduct(size_t(K), size_t(K), &squares) || !sizeProduct(squares, 3, &squares)) return false;
    return !__builtin_add_overflow(projected, squares, values);
}

double framePosterior(const double* w, const double* camera, const double* basis, const double* translation,
                      double noiseVariance, int32_t P, int32_t K, double* mean, double* moments,
                      std::ptrdiff_t momentStride, double* filled, double* scratch)
{
    const std::ptrdiff_t points = P;
    const std::ptrdiff_t entries = 2 * points;
    const std::ptrdiff_t modes = K;
    const std::ptrdiff_t blockStride = 3 * points;  // offset of block k of the basis: 3Pk
    const double* firstRow = camera;
    const double* secondRow = camera + 3;
    double* projected = scratch;                     // K x 2P, mode-major: column k of M at projected + 2Pk
    double* residual = projected + modes * entries;  // 2P: r, then r - M mu
    double* gram = residual + entries;               // K x K: M'M
    double* factor = gram + modes * modes;           // K x K: the Cholesky factor of A, then its inverse
    double* sigma = factor + modes * modes;          // K x K: Sigma

    // r and the columns of M at every point, then zeros at the points not
    // observed, so that every sum below runs over all 2P entries and gets
    // nothing from those (whatever values their basis entries hold).
    for (std::ptrdiff_t p = 0; p < points; ++p) {
        const double* h0 = basis + 3 * p;
        // r_p = (w_p - t) - R H0_p
        residual[2 * p] = (w[2 * p] - translation[0]) - rowTimes(firstRow, h0);
        residual[2 * p + 1] = (w[2 * p + 1] - translation[1]) - rowTimes(secondRow, h0);
    }
    for (std::ptrdiff_t k = 0; k < modes; ++k) {
        // Column k of M: R Hk_p for every point p (block k + 1 of the basis).
        const double* hk = basis + blockStride * (k + 1);
        double* column = projected + entries * k;
        for (std::ptrdiff_t p = 0; p < points; ++p) {
            column[2 * p] = rowTimes(firstRow, hk + 3 * p);
            column[2 * p + 1] = rowTimes(secondRow, hk + 3 * p);
        }
    }
    std::ptrdiff_t observed = 0;
    for (std::ptrdiff_t p = 0; p < points; ++p) {
        if (isObserved(w + 2 * p)) {
            ++observed;
            continue;
        }
        residual[2 * p] = residual[2 * p + 1] = 0.0;
        for (std::ptrdiff_t k = 0; k < modes; ++k) projected[entries * k + 2 * p] = projected[entries * k + 2 * p + 1] = 0.0;
    }

    double expectedResidual = 0.0;
    if (observed == 0) {
        // The prior: mu = 0, E[zz'] = Sigma = I, e = 0.
        for (std::ptrdiff_t k = 0; k < modes; ++k) mean[k] = 0.0;
        for (std::ptrdiff_t l = 0; l < modes; ++l)
            for (std::ptrdiff_t k = 0; k < modes; ++k) moments[k + momentStride * l] = k == l ? 1.0 : 0.0;
    } else {
        // gram = M'M (lower half, mirrored); mean = M'r / s2.
        for (std::ptrdiff_t l = 0; l < modes; ++l) {
            const double* columnL = projected + entries * l;
            for (std::ptrdiff_t k = l; k < modes; ++k) {
                const double g = dotProduct(projected + entries * k, columnL, entries);
                gram[k + modes * l] = g;
                gram[l + modes * k] = g;
            }
            mean[l] = dotProduct(columnL, residual, entries) / noiseVariance;
        }

        // A = I + M'M / s2 (lower half), and its Cholesky factor.
        for (std::ptrdiff_t l = 0; l < modes; ++l) {
            for (std::ptrdiff_t k = l; k < modes; ++k) {
                const double scaled = gram[k + modes * l] / noiseVariance;
                factor[k + modes * l] = k == l ? 1.0 + scaled : scaled;
            }
        }
        choleskyFactor(factor, K);

        // mu = A^{-1} (M'r / s2)
        choleskySolve(factor, K, mean);

        // Sigma = A^{-1}; E[zz'] = Sigma + mu mu'
        choleskyInverse(factor, K, sigma);
        for (std::ptrdiff_t l = 0; l < modes; ++l)
            for (std::ptrdiff_t k = 0; k < modes; ++k)
                moments[k + momentStride * l] = sigma[k + modes * l] + mean[k] * mean[l];

        // e = ||r - M mu||^2 + trace(M'M Sigma); r - M mu formed column by column in place of r.
        for (std::ptrdiff_t k = 0; k < modes; ++k) {
            const double* column = projected + entries * k;
            const double muK = mean[k];
            for (std::ptrdiff_t i = 0; i < entries; ++i) residual[i] -= column[i] * muK;
        }
        const double misfit = dotProduct(residual, residual, entries);
        const double trace = dotProduct(gram, sigma, modes * modes);
        expectedResidual = misfit + trace;
    }

    if (filled) {
        // Observed points centred, w_p - t; the others predicted, R (H0_p + sum_k mu_k Hk_p).
        for (std::ptrdiff_t p = 0; p < points; ++p) {
            const double* wp = w + 2 * p;
            double* out = filled + 2 * p;
            if (isObserved(wp)) {
                out[0] = wp[0] - translation[0];
                out[1] = wp[1] - translation[1];
                continue;
            }
            const double* h0 = basis + 3 * p;
            double shape[3] = {h0[0], h0[1], h0[2]};
            for (std::ptrdiff_t k = 0; k < modes; ++k) {
                const double* hk = basis + blockStride * (k + 1) + 3 * p;
                for (int c = 0; c < 3; ++c) shape[c] += mean[k] * hk[c];
            }
            out[0] = rowTimes(firstRow, shape);
            out[1] = rowTimes(secondRow, shape);
        }
    }
    return expectedResidual;
}
