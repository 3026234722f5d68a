// Speed of the rotation sweep's parts: one cost evaluation and one cost and
// gradient evaluation (each timed over a batch of independent frames and
// quaternions sharing one set of scratch arrays, as the descents do), one
// descent, and whole sweeps (among them one on drink-sized data), with the
// time per descent.
//
//   OPENBLAS_NUM_THREADS=1 taskset -c 2 bench/rotation/rotationBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "rotation/descendFrame.h"
#include "rotation/dotProduct.h"
#include "rotation/frameCost.h"
#include "rotation/sweepRotations.h"

namespace {

// Rotation rows of the unit quaternion q (Hamilton), row-major 3 x 3.
void rotationOf(const double* q, double* R)
{
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    R[0] = a * a + b * b - c * c - d * d; R[1] = 2 * (b * c - a * d);         R[2] = 2 * (b * d + a * c);
    R[3] = 2 * (b * c + a * d);         R[4] = a * a - b * b + c * c - d * d; R[5] = 2 * (c * d - a * b);
    R[6] = 2 * (b * d - a * c);         R[7] = 2 * (c * d + a * b);         R[8] = a * a - b * b - c * c + d * d;
}

void normalise(double* q)
{
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k) q[k] /= n;
}

// A slowly turning camera over random shapes (coordinates of the given
// scale), with image noise of the given size and starts perturbed from the
// true rotations by startSpread per component.
struct Sequence {
    int32_t P, F;
    std::vector<double> W, S, Q0;
};

Sequence makeSequence(int32_t P, int32_t F, unsigned seed, double startSpread = 0.1, double noise = 0.01,
                      double shapeScale = 1.0)
{
    Sequence s{P, F, {}, {}, {}};
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    s.W.resize(2 * size_t(P) * F);
    s.S.resize(3 * size_t(P) * F);
    s.Q0.resize(4 * size_t(F));
    for (int32_t f = 0; f < F; ++f) {
        const double angle = 0.02 * f;
        double q[4] = {std::cos(angle), 0.6 * std::sin(angle), 0.8 * std::sin(angle), 0.1};
        normalise(q);
        double R[9];
        rotationOf(q, R);
        for (int32_t p = 0; p < P; ++p) {
            double* X = &s.S[3 * (size_t(P) * f + p)];
            for (int r = 0; r < 3; ++r) X[r] = shapeScale * gauss(rng);
            double* x = &s.W[2 * (size_t(P) * f + p)];
            for (int r = 0; r < 2; ++r) x[r] = R[3 * r] * X[0] + R[3 * r + 1] * X[1] + R[3 * r + 2] * X[2] + noise * gauss(rng);
        }
        for (int k = 0; k < 4; ++k) s.Q0[4 * size_t(f) + k] = q[k] + startSpread * gauss(rng);
    }
    return s;
}

// Moments of a few frames and many quaternions: the inputs of independent evaluations.
constexpr int batch = 16;
struct Evaluations {
    std::vector<double> energy, shapeScatter, crossScatter, q;
};

Evaluations makeEvaluations()
{
    const Sequence s = makeSequence(30, batch, 7);
    Evaluations e;
    e.energy.resize(batch);
    e.shapeScatter.assign(9 * batch, 0.0);
    e.crossScatter.assign(6 * batch, 0.0);
    e.q = s.Q0;
    for (int f = 0; f < batch; ++f) {
        const double* W = &s.W[2 * size_t(s.P) * f];
        const double* S = &s.S[3 * size_t(s.P) * f];
        e.energy[f] = dotProduct(W, W, 2 * s.P);
        for (int32_t p = 0; p < s.P; ++p) {
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) e.shapeScatter[9 * f + a + 3 * b] += S[3 * p + a] * S[3 * p + b];
                for (int r = 0; r < 2; ++r) e.crossScatter[6 * f + r + 2 * a] += W[2 * p + r] * S[3 * p + a];
            }
        }
    }
    return e;
}

void setPerEvaluation(benchmark::State& state, int64_t perIteration, const char* name)
{
    state.counters[name] = benchmark::Counter(double(state.iterations()) * double(perIteration),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void frameCostBench(benchmark::State& state)
{
    const Evaluations e = makeEvaluations();
    double projRows[6], projGram[9], out[batch];
    for (auto _ : state) {
        for (int k = 0; k < batch; ++k) {
            out[k] = frameCost(&e.q[4 * k], e.energy[k], &e.shapeScatter[9 * k], &e.crossScatter[6 * k], projRows,
                               projGram);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setPerEvaluation(state, batch, "perEvaluation");
}
BENCHMARK(frameCostBench);

void frameCostGradientBench(benchmark::State& state)
{
    const Evaluations e = makeEvaluations();
    double projRows[6], projRowsJac[24], projGram[9], projGramJac[36], gradient[4 * batch], out[batch];
    for (auto _ : state) {
        for (int k = 0; k < batch; ++k) {
            out[k] = frameCostGradient(&e.q[4 * k], &gradient[4 * k], e.energy[k], &e.shapeScatter[9 * k],
                                       &e.crossScatter[6 * k], projRows, projRowsJac, projGram, projGramJac);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setPerEvaluation(state, batch, "perEvaluation");
}
BENCHMARK(frameCostGradientBench);

// One descent of a frame from a perturbed start (slot 0 holds the start, slot 1 is refined).
void descendFrameBench(benchmark::State& state)
{
    const Evaluations e = makeEvaluations();
    double projRows[6], projRowsJac[24], projGram[9], projGramJac[36], trialQuat[4], gradient[4];
    int k = 0;
    for (auto _ : state) {
        double quats[8] = {e.q[4 * k], e.q[4 * k + 1], e.q[4 * k + 2], e.q[4 * k + 3], 0, 0, 0, 0};
        double cost[2] = {-1.0, -1.0};
        descendFrame(e.energy[k], &e.shapeScatter[9 * k], &e.crossScatter[6 * k], cost, quats, 1, 0, projRows,
                     projRowsJac, projGram, projGramJac, trialQuat, gradient);
        benchmark::DoNotOptimize(cost);
        k = (k + 1) % batch;
    }
}
BENCHMARK(descendFrameBench);

// Whole sweeps of the sequence s, timed per descent.
void timeSweeps(benchmark::State& state, const Sequence& s)
{
    std::vector<double> quats(4 * size_t(s.F)), costs(s.F);
    for (auto _ : state) {
        if (!sweepRotations(s.W.data(), s.S.data(), s.Q0.data(), s.P, s.F, quats.data(), costs.data())) {
            state.SkipWithError("out of memory");
            break;
        }
        benchmark::DoNotOptimize(quats.data());
    }
    setPerEvaluation(state, 11 * int64_t(s.F) - 10, "perDescent");
}

// A whole sweep of F frames of P points (arguments F, P).
void sweepRotationsBench(benchmark::State& state)
{
    timeSweeps(state, makeSequence(int32_t(state.range(1)), int32_t(state.range(0)), 11));
}
BENCHMARK(sweepRotationsBench)->Args({1000, 100})->Args({100, 10000})->Unit(benchmark::kMillisecond);

// Drink-sized data: F = 1102 frames of P = 41 points, shapes scaled so that
// every frame has about unit size, image noise of 1e-3 of that, and rough
// starts (the true rotations moved by 0.3 per component).
void drinkSweepBench(benchmark::State& state)
{
    const int32_t F = 1102, P = 41;
    const double unitSize = 1.0 / std::sqrt(double(P));
    timeSweeps(state, makeSequence(P, F, 11, 0.3, 1e-3 * unitSize, unitSize));
}
BENCHMARK(drinkSweepBench)->Unit(benchmark::kMillisecond);

}  // namespace
