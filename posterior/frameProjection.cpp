#include "posterior/frameProjection.h"

#include <cmath>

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

// gram <- X'X (K x K, the lower half computed and mirrored, so exactly
// symmetric) and information <- X'r / divisor, for X's K columns of n
// entries (column k at X + nk).
void gramAndInformation(const double* X, const double* r, std::ptrdiff_t n, std::ptrdiff_t modes, double divisor,
                        double* gram, double* information)
{
    for (std::ptrdiff_t l = 0; l < modes; ++l) {
        const double* columnL = X + n * l;
        for (std::ptrdiff_t k = l; k < modes; ++k) {
            const double g = dotProduct(X + n * k, columnL, n);
            gram[k + modes * l] = g;
            gram[l + modes * k] = g;
        }
        information[l] = dotProduct(columnL, r, n) / divisor;
    }
}

}  // namespace

std::ptrdiff_t projectFrame(const double* w, const double* camera, const double* basis, const double* translation,
                            int32_t P, int32_t K, double* projected, double* residual)
{
    const std::ptrdiff_t points = P;
    const std::ptrdiff_t entries = 2 * points;
    const std::ptrdiff_t modes = K;
    const std::ptrdiff_t blockStride = 3 * points;  // offset of block k of the basis: 3Pk
    const double* firstRow = camera;
    const double* secondRow = camera + 3;

    // r and the columns of M at every point, then zeros at the points not
    // observed (whatever values their basis entries hold).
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
    return observed;
}

void frameInformation(const double* projected, const double* residual, double noiseVariance, int32_t P, int32_t K,
                      double* gram, double* information)
{
    // gram = M'M; information = M'r / s2.
    gramAndInformation(projected, residual, 2 * std::ptrdiff_t(P), K, noiseVariance, gram, information);
}

double subtractPrediction(const double* projected, double* residual, const double* mean, int32_t P, int32_t K)
{
    const std::ptrdiff_t entries = 2 * std::ptrdiff_t(P);
    const std::ptrdiff_t modes = K;
    // r - M mu, formed column by column in place of r.
    for (std::ptrdiff_t k = 0; k < modes; ++k) {
        const double* column = projected + entries * k;
        const double muK = mean[k];
        for (std::ptrdiff_t i = 0; i < entries; ++i) residual[i] -= column[i] * muK;
    }
    return dotProduct(residual, residual, entries);
}

double expectedResidual(const double* projected, double* residual, const double* gram, const double* mean,
                        const double* sigma, int32_t P, int32_t K, double* misfit)
{
    const std::ptrdiff_t modes = K;
    const double squares = subtractPrediction(projected, residual, mean, P, K);
    const double trace = dotProduct(gram, sigma, modes * modes);
    if (misfit) *misfit = squares;
    return squares + trace;
}

double observedLogDensity(std::ptrdiff_t entries, double noiseVariance, double logDeterminant, double misfit,
                          double shiftSquare)
{
    const double logTwoPi = 1.8378770664093454835606594728112353;  // log(2 pi)
    const double logNormaliser = double(entries) * (logTwoPi + std::log(noiseVariance)) + logDeterminant;
    return -0.5 * (logNormaliser + (misfit / noiseVariance + shiftSquare));
}

void projectDepth(const double* camera, const double* basis, int32_t P, int32_t K, double* projected,
                  double* residual)
{
    const std::ptrdiff_t points = P;
    const std::ptrdiff_t blockStride = 3 * points;
    const double* r1 = camera;
    const double* r2 = camera + 3;
    const double d[3] = {r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2], r1[0] * r2[1] - r1[1] * r2[0]};
    for (std::ptrdiff_t p = 0; p < points; ++p) residual[p] = -rowTimes(d, basis + 3 * p);
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(K); ++k) {
        const double* hk = basis + blockStride * (k + 1);
        double* column = projected + points * k;
        for (std::ptrdiff_t p = 0; p < points; ++p) column[p] = rowTimes(d, hk + 3 * p);
    }
}

void depthInformation(const double* projected, const double* residual, int32_t P, int32_t K, double* gram,
                      double* information)
{
    gramAndInformation(projected, residual, P, K, 1.0, gram, information);
}

double depthMisfit(const double* projected, const double* residual, const double* mean, int32_t P, int32_t K)
{
    double sum = 0.0;
    for (std::ptrdiff_t p = 0; p < std::ptrdiff_t(P); ++p) {
        double e = residual[p];
        for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(K); ++k) e -= projected[std::ptrdiff_t(P) * k + p] * mean[k];
        sum += e * e;
    }
    return sum;
}

void fillFrame(const double* w, const double* camera, const double* basis, const double* translation,
               const double* mean, int32_t P, int32_t K, double* filled)
{
    const std::ptrdiff_t points = P;
    const std::ptrdiff_t modes = K;
    const std::ptrdiff_t blockStride = 3 * points;
    const double* firstRow = camera;
    const double* secondRow = camera + 3;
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
