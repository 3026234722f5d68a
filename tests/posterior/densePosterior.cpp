/*
 * Computes the posterior of the K coefficients one frame at a time with plain loops.
 * densePosterior takes each frame's M and r from denseFrame, forms and inverts the K x K matrix A,
 * derives mean, moments and residual from the inverse, and passes the mean to denseFill for the
 * frame's slice of the filled output. The list of seen points made by denseFrame decides both
 * which rows M has and which points denseFill predicts, so both calls need the same problem and
 * frame.
 */
#include "tests/posterior/densePosterior.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// inv(A) of an n x n row-major matrix by Gauss-Jordan elimination with partial pivoting.
std::vector<double> inverseOf(std::vector<double> a, size_t n)
{
    // The matrix came in by value, so elimination works on a copy. inv starts as the identity and
    // receives the same row operations, which turn it into the inverse as a becomes the identity.
    std::vector<double> inv(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) inv[i * n + i] = 1.0;
    for (size_t c = 0; c < n; ++c) {
        // Takes the entry of largest magnitude on or below the diagonal, which avoids dividing by
        // a zero or needlessly small pivot. If the diagonal already wins, the swaps below change
        // nothing.
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
        for (size_t j = 0; j < n; ++j) {
            std::swap(a[c * n + j], a[pivot * n + j]);
            std::swap(inv[c * n + j], inv[pivot * n + j]);
        }
        // Copied first, because the loop overwrites this entry with 1 at j = c and later columns
        // would then be divided by 1.
        const double d = a[c * n + c];
        for (size_t j = 0; j < n; ++j) {
            a[c * n + j] /= d;
            inv[c * n + j] /= d;
        }
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            // Also a copy: the entry becomes zero at j = c, while the remaining columns and inv
            // still need its old value.
            const double factor = a[r * n + c];
            for (size_t j = 0; j < n; ++j) {
                a[r * n + j] -= factor * a[c * n + j];
                inv[r * n + j] -= factor * inv[c * n + j];
            }
        }
    }
    return inv;
}

}  // namespace

DenseFrame denseFrame(const posteriorFixtures::Problem& s, size_t f)
{
    const size_t P = size_t(s.P), F = size_t(s.F), K = size_t(s.K);
    // Block 0 is the mean shape and block k + 1 is mode k. With P = 5, H(1, 2, 1) reads basis[1 +
    // 6 + 15] = basis[22].
    auto H = [&](size_t i, size_t p, size_t k) { return s.basis[i + 3 * p + 3 * P * k]; };
    DenseFrame out;
    for (size_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < 3; ++c) out.R[r][c] = s.cameraRows[f + F * r + 2 * F * c];
    const double* w = s.W.data() + 2 * P * f;
    const double* t = s.translations.data() + 2 * f;
    for (size_t p = 0; p < P; ++p)
        if (!std::isnan(w[2 * p]) && !std::isnan(w[2 * p + 1])) out.seen.push_back(p);

    // M (2|O| x K, row-major) and r over the observed points.
    const size_t rows = 2 * out.seen.size();
    // Rows are packed by position in seen, not by point number: with seen = {0, 2}, point 2 fills
    // rows 2 and 3.
    out.M.assign(rows * K, 0.0);
    out.r.assign(rows, 0.0);
    for (size_t j = 0; j < out.seen.size(); ++j) {
        const size_t p = out.seen[j];
        for (size_t a = 0; a < 2; ++a) {
            double shape0 = 0.0;
            for (size_t c = 0; c < 3; ++c) shape0 += out.R[a][c] * H(c, p, 0);
            out.r[2 * j + a] = w[2 * p + a] - t[a] - shape0;
            for (size_t k = 0; k < K; ++k) {
                double v = 0.0;
                for (size_t c = 0; c < 3; ++c) v += out.R[a][c] * H(c, p, k + 1);
                out.M[(2 * j + a) * K + k] = v;
            }
        }
    }
    return out;
}

void denseFill(const posteriorFixtures::Problem& s, size_t f, const DenseFrame& frame, const double* mu,
               double* filled)
{
    const size_t P = size_t(s.P), K = size_t(s.K);
    auto H = [&](size_t i, size_t p, size_t k) { return s.basis[i + 3 * p + 3 * P * k]; };
    const double* w = s.W.data() + 2 * P * f;
    const double* t = s.translations.data() + 2 * f;
    // Observed points centred; the others R (H0 + sum mu_k Hk).
    for (size_t p = 0; p < P; ++p) {
        bool observed = false;
        for (size_t q : frame.seen) observed = observed || q == p;
        for (size_t a = 0; a < 2; ++a) {
            double v = 0.0;
            if (observed) {
                // An observed point keeps its measurement less the translation; mu has no
                // influence on it.
                v = w[2 * p + a] - t[a];
            } else {
                for (size_t c = 0; c < 3; ++c) {
                    double x = H(c, p, 0);
                    for (size_t k = 0; k < K; ++k) x += mu[k] * H(c, p, k + 1);
                    v += frame.R[a][c] * x;
                }
            }
            filled[a + 2 * p] = v;
        }
    }
}

DenseOutputs densePosterior(const posteriorFixtures::Problem& s)
{
    const size_t P = size_t(s.P), F = size_t(s.F), K = size_t(s.K);
    DenseOutputs out{std::vector<double>(K * F), std::vector<double>(F * K * K), std::vector<double>(F),
                     std::vector<double>(2 * P * F)};
    for (size_t f = 0; f < F; ++f) {
        const DenseFrame frame = denseFrame(s, f);
        const std::vector<double>& M = frame.M;
        const std::vector<double>& r = frame.r;
        const size_t rows = r.size();
        // A = I + M'M / s2, Sigma = inv(A), mu = Sigma M'r / s2, E = Sigma + mu mu'.
        std::vector<double> G(K * K, 0.0), b(K, 0.0);
        for (size_t i = 0; i < rows; ++i)
            for (size_t k = 0; k < K; ++k) {
                b[k] += M[i * K + k] * r[i];
                for (size_t l = 0; l < K; ++l) G[k * K + l] += M[i * K + k] * M[i * K + l];
            }
        std::vector<double> A(K * K);
        for (size_t k = 0; k < K; ++k)
            for (size_t l = 0; l < K; ++l) A[k * K + l] = (k == l ? 1.0 : 0.0) + G[k * K + l] / s.noiseVariance;
        const std::vector<double> sigma = inverseOf(A, K);
        std::vector<double> mu(K, 0.0);
        for (size_t k = 0; k < K; ++k)
            for (size_t l = 0; l < K; ++l) mu[k] += sigma[k * K + l] * b[l] / s.noiseVariance;
        // For K = 1, M = (2, 0)', r = (3, 1)' and s2 = 2: G = 4, b = 6, A = 3, sigma = 1/3 and mu
        // = 1. Then rr = 10, rMmu = 6, traceGE = 4 * (1/3 + 1) = 16/3, and the residual is 10 - 12
        // + 16/3 = 10/3.
        double rr = 0.0, rMmu = 0.0, traceGE = 0.0;
        for (size_t i = 0; i < rows; ++i) {
            rr += r[i] * r[i];
            for (size_t k = 0; k < K; ++k) rMmu += r[i] * M[i * K + k] * mu[k];
        }
        for (size_t k = 0; k < K; ++k) {
            out.means[k + K * f] = mu[k];
            for (size_t l = 0; l < K; ++l) {
                const double e = sigma[k * K + l] + mu[k] * mu[l];
                // The frames' K x K blocks are stacked in one column-major matrix of F * K rows.
                // With F = 3, K = 2, f = 1, k = 0, l = 1 the index is 2 + 6 = 8.
                out.moments[(K * f + k) + F * K * l] = e;
                traceGE += G[l * K + k] * e;
            }
        }
        out.residuals[f] = rr - 2.0 * rMmu + traceGE;

        denseFill(s, f, frame, mu.data(), out.filled.data() + 2 * P * f);
    }
    return out;
}
