#include "posterior/frameProjection.h"

#include <algorithm>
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

// The entries of two lanes computed side by side: lane j does exactly the
// scalar operations of entry j, in the same order (no contraction, no
// re-association), so the bits are those of the scalar code. Where the
// compiler has no vector extensions, plain loops over the two lanes stand in.
#if defined(__GNUC__) && !defined(POSTERIOR_PORTABLE_LANES)

typedef double Pair __attribute__((vector_size(16)));
// Loads and stores of two doubles at any double's alignment.
typedef double UnalignedPair __attribute__((vector_size(16), aligned(8), may_alias));

Pair pairOf(double x0, double x1) { return Pair{x0, x1}; }
Pair loadPair(const double* x) { return *reinterpret_cast<const UnalignedPair*>(x); }
void storePair(Pair v, double* x) { *reinterpret_cast<UnalignedPair*>(x) = v; }
double lane(Pair v, int j) { return v[j]; }

#else

struct Pair {
    double x[2];
};

Pair pairOf(double x0, double x1) { return Pair{{x0, x1}}; }
Pair loadPair(const double* x) { return Pair{{x[0], x[1]}}; }
void storePair(Pair v, double* x)
{
    x[0] = v.x[0];
    x[1] = v.x[1];
}
double lane(Pair v, int j) { return v.x[j]; }
Pair operator+(Pair a, Pair b) { return Pair{{a.x[0] + b.x[0], a.x[1] + b.x[1]}}; }
Pair operator-(Pair a, Pair b) { return Pair{{a.x[0] - b.x[0], a.x[1] - b.x[1]}}; }
Pair operator*(Pair a, Pair b) { return Pair{{a.x[0] * b.x[0], a.x[1] * b.x[1]}}; }
Pair& operator+=(Pair& a, Pair b) { return a = a + b; }

#endif

// (R1 . x, R2 . x) for the camera's two rows and a 3-vector: lane j is
// rowTimes(row j, x), with columns holding (R1c, R2c) for c = 0, 1, 2.
Pair rowsTimes(const Pair* columns, const double* x)
{
    return columns[0] * pairOf(x[0], x[0]) + columns[1] * pairOf(x[1], x[1]) + columns[2] * pairOf(x[2], x[2]);
}

// out[j] = sum_i x[i] ys[j][i] for i < n and j < count, in one pass over x:
// for each dot four running sums over i mod 4 (s0, s1 in one pair, s2, s3
// in another), added as (s0 + s1) + (s2 + s3), then the last n mod 4
// products in index order. The dots share only the loads of x; each has
// the same bits alone or beside others.
template <int count>
void dotProductsWith(const double* x, const double* const* ys, std::ptrdiff_t n, double* out)
{
    Pair low[count], high[count];
    for (int j = 0; j < count; ++j) low[j] = high[j] = pairOf(0.0, 0.0);
    std::ptrdiff_t i = 0;
    for (; n - i >= 4; i += 4) {
        const Pair xLow = loadPair(x + i), xHigh = loadPair(x + i + 2);
        for (int j = 0; j < count; ++j) {
            low[j] += xLow * loadPair(ys[j] + i);
            high[j] += xHigh * loadPair(ys[j] + i + 2);
        }
    }
    for (int j = 0; j < count; ++j) {
        double sum = (lane(low[j], 0) + lane(low[j], 1)) + (lane(high[j], 0) + lane(high[j], 1));
        for (std::ptrdiff_t t = i; t < n; ++t) sum += x[t] * ys[j][t];
        out[j] = sum;
    }
}

// sum_i x[i] y[i] for i < n, in dotProductsWith's order.
double dotProduct(const double* x, const double* y, std::ptrdiff_t n)
{
    double sum = 0.0;
    dotProductsWith<1>(x, &y, n, &sum);
    return sum;
}

// The most dots dotProductsOf forms in one pass (their sums stay in registers).
const std::ptrdiff_t sharedDots = 4;

// out[j] = dotProduct(x, ys[j], n) for j < count <= sharedDots, in one pass over x.
void dotProductsOf(const double* x, const double* const* ys, std::ptrdiff_t count, std::ptrdiff_t n, double* out)
{
    switch (count) {
    case 4: dotProductsWith<4>(x, ys, n, out); break;
    case 3: dotProductsWith<3>(x, ys, n, out); break;
    case 2: dotProductsWith<2>(x, ys, n, out); break;
    case 1: dotProductsWith<1>(x, ys, n, out); break;
    default: break;
    }
}

// gram <- X'X (K x K, the lower half computed and mirrored, so exactly
// symmetric) and information <- X'r / divisor, for X's K columns of n
// entries (column k at X + nk). Every entry is dotProduct's; the dots of
// column l with columns l..K-1 and then r go sharedDots at a time, sharing
// the loads of column l.
void gramAndInformation(const double* X, const double* r, std::ptrdiff_t n, std::ptrdiff_t modes, double divisor,
                        double* gram, double* information)
{
    const double* others[sharedDots];
    double dots[sharedDots];
    for (std::ptrdiff_t l = 0; l < modes; ++l) {
        const double* columnL = X + n * l;
        // others[j] is column first + j, or r for first + j == K.
        for (std::ptrdiff_t first = l; first <= modes; first += sharedDots) {
            const std::ptrdiff_t count = std::min(sharedDots, modes + 1 - first);
            for (std::ptrdiff_t j = 0; j < count; ++j) others[j] = first + j < modes ? X + n * (first + j) : r;
            dotProductsOf(columnL, others, count, n, dots);
            for (std::ptrdiff_t j = 0; j < count; ++j) {
                const std::ptrdiff_t k = first + j;
                if (k == modes) {
                    information[l] = dots[j] / divisor;
                } else {
                    gram[k + modes * l] = dots[j];
                    gram[l + modes * k] = dots[j];
                }
            }
        }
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
    // observed (whatever values their basis entries hold). Each point's two
    // entries are formed side by side, lane j from camera row j.
    const Pair columns[3] = {pairOf(firstRow[0], secondRow[0]), pairOf(firstRow[1], secondRow[1]),
                             pairOf(firstRow[2], secondRow[2])};
    const Pair t = pairOf(translation[0], translation[1]);
    for (std::ptrdiff_t p = 0; p < points; ++p) {
        // r_p = (w_p - t) - R H0_p
        storePair((loadPair(w + 2 * p) - t) - rowsTimes(columns, basis + 3 * p), residual + 2 * p);
    }
    for (std::ptrdiff_t k = 0; k < modes; ++k) {
        // Column k of M: R Hk_p for every point p (block k + 1 of the basis).
        const double* hk = basis + blockStride * (k + 1);
        double* column = projected + entries * k;
        for (std::ptrdiff_t p = 0; p < points; ++p) storePair(rowsTimes(columns, hk + 3 * p), column + 2 * p);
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

double predictionMisfit(const double* projected, const double* residual, const double* mean, int32_t P, int32_t K,
                        double* difference)
{
    const std::ptrdiff_t entries = 2 * std::ptrdiff_t(P);
    const std::ptrdiff_t modes = K;
    // Entry i of r - M mu is r_i - M_i0 mu_0 - M_i1 mu_1 - ..., subtracted in
    // column order. Eight entries (four pairs, lane j of a pair doing entry
    // j's operations) stay in registers over the columns and are stored
    // once; their squares join dotProduct's running sums of i mod 4 (s0, s1
    // in low, s2, s3 in high) on the way.
    const auto pairAt = [&](std::ptrdiff_t i) {
        Pair e = loadPair(residual + i);
        for (std::ptrdiff_t k = 0; k < modes; ++k)
            e = e - loadPair(projected + entries * k + i) * pairOf(mean[k], mean[k]);
        storePair(e, difference + i);
        return e;
    };
    Pair low = pairOf(0.0, 0.0), high = pairOf(0.0, 0.0);
    std::ptrdiff_t i = 0;
    for (; entries - i >= 8; i += 8) {
        Pair e[4];
        for (int q = 0; q < 4; ++q) e[q] = loadPair(residual + i + 2 * q);
        for (std::ptrdiff_t k = 0; k < modes; ++k) {
            const double* column = projected + entries * k + i;
            const Pair m = pairOf(mean[k], mean[k]);
            for (int q = 0; q < 4; ++q) e[q] = e[q] - loadPair(column + 2 * q) * m;
        }
        for (int q = 0; q < 4; ++q) storePair(e[q], difference + i + 2 * q);
        low += e[0] * e[0];
        high += e[1] * e[1];
        low += e[2] * e[2];
        high += e[3] * e[3];
    }
    // The last entries (fewer than eight, an even count): one more group of
    // four, then the last pair's squares in index order after the sums.
    if (entries - i >= 4) {
        const Pair eLow = pairAt(i), eHigh = pairAt(i + 2);
        low += eLow * eLow;
        high += eHigh * eHigh;
        i += 4;
    }
    double sum = (lane(low, 0) + lane(low, 1)) + (lane(high, 0) + lane(high, 1));
    if (i < entries) {
        const Pair e = pairAt(i);
        sum += lane(e, 0) * lane(e, 0);
        sum += lane(e, 1) * lane(e, 1);
    }
    return sum;
}

double subtractPrediction(const double* projected, double* residual, const double* mean, int32_t P, int32_t K)
{
    return predictionMisfit(projected, residual, mean, P, K, residual);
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
