// Speed of the reconstruction's start on sequences of the size it meets
// (357 and 1102 frames of 41 points): the start rotations (the non-rigid
// factorization at 2 to 4 basis shapes, ten minimiser starts, or the rigid
// one) and the completion of tracks with about a tenth of the points missing.
//
//   taskset -c 2 bench/reconstruction/startBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/tracks/tracks.h"
#include "reconstructShape/core/start/start.h"

namespace {

constexpr int32_t pointCount = 41;

// Centred noisy tracks of three modes under random rotations, both layouts.
struct Sequence {
    // Both hold the same 2 P F numbers: tracks is a column-major 2F x P matrix with two rows per
    // frame, centred runs point by point within each frame.
    std::vector<double> tracks, centred;
};

// The fixed seed makes repeated calls with equal arguments give the same data, so runs that differ
// only in shapes or rank work on one sequence.
Sequence makeSequence(int32_t P, int32_t F, unsigned seed)
{
    const int32_t K = 3;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // basis holds K + 1 blocks of 3P values: block 0 is the mean shape, used with weight 1, and
    // block k + 1 is mode k, weighted by z[k].
    std::vector<double> basis(3 * size_t(P) * (K + 1)), Q(4 * size_t(F)), rows(6 * size_t(F));
    for (double& h : basis) h = gauss(rng);
    for (double& q : Q) q = gauss(rng);
    cameraRowsFromQuaternions(Q.data(), F, rows.data());
    Sequence s;
    s.centred.resize(2 * size_t(P) * F);
    s.tracks.resize(2 * size_t(P) * F);
    for (int32_t f = 0; f < F; ++f) {
        double z[K];
        for (double& v : z) v = 0.3 * gauss(rng);
        double mean[2] = {0, 0};
        for (int32_t p = 0; p < P; ++p) {
            double shape[3];
            for (int i = 0; i < 3; ++i) {
                shape[i] = basis[3 * p + i];
                for (int k = 0; k < K; ++k) shape[i] += z[k] * basis[3 * size_t(P) * (k + 1) + 3 * p + i];
            }
            for (int r = 0; r < 2; ++r) {
                double v = 0.01 * gauss(rng);
                // rows is column-major 2F x 3, all F first rows above all F second rows. With F =
                // 357, r = 1 and i = 2 the entry is f + 357 + 1428.
                for (int i = 0; i < 3; ++i) v += rows[f + F * r + 2 * size_t(F) * i] * shape[i];
                s.centred[2 * (size_t(P) * f + p) + r] = v;
                mean[r] += v / P;
            }
        }
        // A second pass is needed because the frame's mean is complete only after its last point.
        for (int32_t p = 0; p < P; ++p)
            for (int r = 0; r < 2; ++r) {
                // A reference, so the subtraction also changes centred before the value is copied
                // to tracks. For P = 41, F = 357, f = 2, p = 3, r = 1, element 171 of centred goes
                // to element 2147 of tracks.
                double& v = s.centred[2 * (size_t(P) * f + p) + r];
                v -= mean[r];
                s.tracks[2 * size_t(f) + r + 2 * size_t(F) * p] = v;
            }
    }
    return s;
}

// Arguments: frames, basis shapes (1: the rigid start).
void startRotationsBench(benchmark::State& state)
{
    const int32_t F = int32_t(state.range(0)), shapes = int32_t(state.range(1));
    const Sequence s = makeSequence(pointCount, F, 1);
    std::vector<double> Q(4 * size_t(F)), rows(6 * size_t(F)), meanShape(3 * pointCount);
    // The fields are filled by position, so their order must follow StartTask.
    const StartTask task{s.tracks.data(), s.centred.data(), nullptr, pointCount, F, 3, shapes,
                         shapes > 1 ? StartMode::nonrigid : StartMode::rigid, 10, 1};
    StartResult result{Q.data(), rows.data(), meanShape.data()};
    // Bound by reference, so the counter after the loop reads the kind left by the last call, not
    // the initial one.
    const StartKind& kind = result.kind;
    for (auto _ : state) {
        const bool ok = startRotations(task, &result);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(Q.data());
    }
    state.counters["nonrigid"] = kind == StartKind::nonrigid ? 1 : 0;
}
BENCHMARK(startRotationsBench)->ArgsProduct({{357, 1102}, {1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

// Arguments: frames, rank.
void completeTracksBench(benchmark::State& state)
{
    const int32_t F = int32_t(state.range(0)), rank = int32_t(state.range(1));
    const Sequence s = makeSequence(pointCount, F, 2);
    std::vector<double> W(s.centred);
    std::vector<uint8_t> observed(size_t(pointCount) * F, 1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // One draw per point removes both coordinates together and keeps mask and NaNs in step: k = 85
    // (frame 2, point 3) clears W[170] and W[171].
    for (size_t k = 0; k < observed.size(); ++k)
        if (uniform(rng) < 0.1) {
            observed[k] = 0;
            W[2 * k] = W[2 * k + 1] = std::numeric_limits<double>::quiet_NaN();
        }
    std::vector<double> filled(W.size()), translations(2 * size_t(F));
    for (auto _ : state) {
        const bool ok = completeTracks(W.data(), observed.data(), pointCount, F, rank, 200, filled.data(),
                                       translations.data());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(filled.data());
    }
}
BENCHMARK(completeTracksBench)->ArgsProduct({{357, 1102}, {6, 12}})->Unit(benchmark::kMillisecond);

}  // namespace
