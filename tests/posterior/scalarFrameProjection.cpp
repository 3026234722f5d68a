#include "tests/posterior/scalarFrameProjection.h"

#include <cmath>

namespace scalarFrame {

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

void depthInformation(const double* projected, const double* residual, int32_t P, int32_t K, double* gram,
                      double* information)
{
    gramAndInformation(projected, residual, P, K, 1.0, gram, information);
}

}  // namespace scalarFrame
