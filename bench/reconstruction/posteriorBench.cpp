// Speed of the mode posterior: one call over a sequence of the size the
// reconstruction meets (1102 frames of 41 points) with 3 to 8 modes, every
// point observed or about a tenth missing, all four outputs written; the
// time per frame is reported beside the time per call. The mode smoother
// (temporal prior) on the same sequences, with the outputs the
// quasi-Newton fit asks of it at every evaluation, with and without the
// depth prior.
//
//   taskset -c 2 bench/reconstruction/posteriorBench --benchmark_counters_tabular=true --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "posterior/modePosteriorAll.h"
#include "posterior/modeSmootherAll.h"

namespace {

constexpr int32_t frameCount = 1102;
constexpr int32_t pointCount = 41;

// Unit-scale frames of a random basis under random rotations, a point left
// out with probability `missing`.
struct Sequence {
    std::vector<double> W, cameraRows, basis, translations;
};

Sequence makeSequence(int32_t P, int32_t F, int32_t K, double missing, unsigned seed)
{
    Sequence s;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    s.basis.resize(3 * size_t(P) * (K + 1));
    for (double& h : s.basis) h = gauss(rng) / std::sqrt(double(P));
    s.cameraRows.resize(6 * size_t(F));
    s.translations.resize(2 * size_t(F));
    s.W.resize(2 * size_t(P) * F);
    for (int32_t f = 0; f < F; ++f) {
        double q[4], n = 0.0;
        for (double& v : q) { v = gauss(rng); n += v * v; }
        for (double& v : q) v /= std::sqrt(n);
        const double a = q[0], b = q[1], c = q[2], d = q[3];
        const double R[6] = {a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c),
                             2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)};
        for (int col = 0; col < 3; ++col) {
            s.cameraRows[f + 2 * size_t(F) * col] = R[col];
            s.cameraRows[F + f + 2 * size_t(F) * col] = R[3 + col];
        }
        for (int32_t p = 0; p < P; ++p) {
            for (int r = 0; r < 2; ++r) s.W[2 * (size_t(P) * f + p) + r] = gauss(rng) / std::sqrt(double(P));
            if (uniform(rng) < missing) s.W[2 * (size_t(P) * f + p)] = std::numeric_limits<double>::quiet_NaN();
        }
    }
    return s;
}

// One call: arguments K and the missing share in percent.
void posteriorCall(benchmark::State& state)
{
    const int32_t K = int32_t(state.range(0));
    const Sequence s = makeSequence(pointCount, frameCount, K, double(state.range(1)) / 100.0, 3);
    std::vector<double> means(size_t(K) * frameCount), moments(size_t(K) * K * frameCount),
        residuals(frameCount), filled(2 * size_t(pointCount) * frameCount);
    for (auto _ : state) {
        const bool done = modePosteriorAll(s.W.data(), s.cameraRows.data(), s.basis.data(), 0.01, s.translations.data(),
                                           pointCount, frameCount, K, means.data(), moments.data(), residuals.data(),
                                           filled.data());
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    state.counters["frame"] =
        benchmark::Counter(double(frameCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(posteriorCall)
    ->ArgNames({"K", "missing%"})
    ->Args({3, 0})
    ->Args({3, 10})
    ->Args({5, 10})
    ->Args({8, 0})
    ->Args({8, 10})
    ->Unit(benchmark::kMicrosecond);

// One smoother call: arguments K, the missing share in percent and the
// depth prior's precision (0 for none). Means, moments, residuals, the lag
// sum and the log-likelihood are written; the completed points are not.
void smootherCall(benchmark::State& state)
{
    const int32_t K = int32_t(state.range(0));
    const Sequence s = makeSequence(pointCount, frameCount, K, double(state.range(1)) / 100.0, 3);
    const double depthPrecision = double(state.range(2));
    std::vector<double> means(size_t(K) * frameCount), moments(size_t(K) * K * frameCount),
        residuals(frameCount), lag(size_t(K) * K);
    double logLikelihood = 0.0;
    for (auto _ : state) {
        const bool done = modeSmootherAll(s.W.data(), s.cameraRows.data(), s.basis.data(), 0.01,
                                          s.translations.data(), 0.9, pointCount, frameCount, K, means.data(),
                                          moments.data(), residuals.data(), nullptr, lag.data(), &logLikelihood,
                                          depthPrecision);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    state.counters["frame"] =
        benchmark::Counter(double(frameCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(smootherCall)
    ->ArgNames({"K", "missing%", "depth"})
    ->Args({3, 10, 0})
    ->Args({5, 0, 0})
    ->Args({5, 10, 0})
    ->Args({5, 10, 1})
    ->Args({8, 10, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
