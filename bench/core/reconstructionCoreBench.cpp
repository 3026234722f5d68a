// Time and memory of the reconstruction core on a dense synthetic sequence:
// a smooth random low-rank shape seen by a smoothly turning camera, with
// image noise. Prints the seconds per iteration, the compiled steps' share
// of them (posterior, basis, rotations), the peak heap of the call against
// the bytes of the tracks, and e3D against the true shapes.
//
//   reconstructionCoreBench [P F K iterations noise seed coarseToFine]   (default 10000 200 5 20 1e-3 1 0)
//
// By default the iterations run at K alone (no coarse-to-fine path), so
// every iteration is the full one at K modes; coarseToFine 1 adds the path
// that adds the modes one at a time, as the toolbox's default does.
//
// Two peaks are printed: the heap counted at operator new (the core's own
// arrays), and the growth of the resident memory (every allocation, Eigen's
// own inside its decompositions included; blocks of 8 MB or more are
// mapped and unmapped one by one, so it follows what is alive).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <random>
#include <vector>

#include "reconstructShape/core/reconstruction.h"

namespace {

// The heap of the process, counted at operator new, for the peak.
size_t liveBytes = 0;
size_t peakBytes = 0;

}  // namespace

void* operator new(std::size_t bytes)
{
    void* block = std::malloc(bytes + 16);
    if (!block) throw std::bad_alloc();
    *static_cast<size_t*>(block) = bytes;
    liveBytes += bytes;
    if (liveBytes > peakBytes) peakBytes = liveBytes;
    return static_cast<char*>(block) + 16;
}
void operator delete(void* block) noexcept
{
    if (!block) return;
    char* start = static_cast<char*>(block) - 16;
    liveBytes -= *reinterpret_cast<size_t*>(start);
    std::free(start);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

namespace {

// A line of /proc/self/status, in kB (0 when it cannot be read).
size_t statusKilobytes(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    size_t value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) value = std::strtoull(line + length, nullptr, 10);
    }
    std::fclose(status);
    return value;
}

// Resets the resident high-water mark to the present resident size.
void resetResidentPeak()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return;
    std::fputs("5", refs);
    std::fclose(refs);
}

struct Sequence {
    std::vector<double> W;      // 2 x P x F
    std::vector<double> truth;  // 3 x P x F
};

// Smooth modes (low-frequency functions of a random base shape), smooth
// coefficients, a camera turning about a tilted axis by up to +-40 degrees.
Sequence makeSequence(int32_t P, int32_t F, int32_t K, double noise, unsigned seed)
{
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const size_t points = size_t(P), frames = size_t(F);
    std::vector<double> base(3 * points);
    for (double& value : base) value = normal(generator);
    std::vector<double> modes(3 * points * size_t(K));
    for (int32_t k = 0; k < K; ++k) {
        for (size_t p = 0; p < points; ++p) {
            for (int c = 0; c < 3; ++c) {
                const double x = base[3 * p + (c + 1) % 3];
                modes[3 * points * k + 3 * p + c] = 0.3 / (k + 1) * std::sin((k + 1) * x + c);
            }
        }
    }
    std::vector<double> phase(size_t(K) * 2);
    for (double& value : phase) value = 6.283185307179586 * (normal(generator) * 0.1 + 0.5);
    Sequence sequence;
    sequence.W.resize(2 * points * frames);
    sequence.truth.resize(3 * points * frames);
    for (size_t f = 0; f < frames; ++f) {
        const double t = double(f) / double(frames);
        double* shape = sequence.truth.data() + 3 * points * f;
        for (size_t i = 0; i < 3 * points; ++i) shape[i] = base[i];
        for (int32_t k = 0; k < K; ++k) {
            const double z = std::sin(6.283185307179586 * (k + 1) * t + phase[2 * k]);
            for (size_t i = 0; i < 3 * points; ++i) shape[i] += z * modes[3 * points * k + i];
        }
        const double yaw = 0.7 * std::sin(6.283185307179586 * t);
        const double pitch = 0.3 * std::cos(6.283185307179586 * 1.5 * t);
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        // Rows of R = Rx(pitch) * Ry(yaw).
        const double r1[3] = {cy, 0, sy};
        const double r2[3] = {sp * sy, cp, -sp * cy};
        double* image = sequence.W.data() + 2 * points * f;
        for (size_t p = 0; p < points; ++p) {
            const double* s = shape + 3 * p;
            image[2 * p] = r1[0] * s[0] + r1[1] * s[1] + r1[2] * s[2] + noise * normal(generator) + 0.1 * t;
            image[2 * p + 1] = r2[0] * s[0] + r2[1] * s[1] + r2[2] * s[2] + noise * normal(generator) - 0.2 * t;
        }
    }
    return sequence;
}

// Mean over frames of ||S_f - Q S*_f|| / ||S*_f||, one orthogonal Q per frame
// (a mirror allowed), both centred: the usual per-frame 3-D error.
double frameError(const std::vector<double>& shapes, const std::vector<double>& truth, int32_t P, int32_t F);

}  // namespace

int main(int argc, char** argv)
{
    const int32_t P = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int32_t F = argc > 2 ? std::atoi(argv[2]) : 200;
    const int32_t K = argc > 3 ? std::atoi(argv[3]) : 5;
    const int32_t iterations = argc > 4 ? std::atoi(argv[4]) : 20;
    const double noise = argc > 5 ? std::atof(argv[5]) : 1e-3;
    const unsigned seed = argc > 6 ? unsigned(std::atoi(argv[6])) : 1u;
    const bool coarseToFine = argc > 7 && std::atoi(argv[7]) != 0;
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    const Sequence sequence = makeSequence(P, F, K, noise, seed);

    ReconstructionInput input;
    input.W = sequence.W.data();
    input.P = P;
    input.F = F;
    input.K = K;
    ReconstructionOptions options;
    options.maxIterations = iterations;
    options.display = DisplayLevel::off;
    options.coarseToFine = coarseToFine;
    ReconstructionObserver observer;
    ReconstructionResult result;
    ReconstructionError error;
    const size_t before = liveBytes;
    peakBytes = liveBytes;
    resetResidentPeak();
    const size_t residentBefore = statusKilobytes("VmRSS:");
    const auto started = std::chrono::steady_clock::now();
    const ReconstructionStatus status = reconstruct(input, options, observer, &result, &error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const size_t residentPeak = statusKilobytes("VmHWM:");
    if (status != ReconstructionStatus::ok) {
        std::fprintf(stderr, "reconstruct failed: %s %s\n", error.identifier.c_str(), error.message.c_str());
        return 1;
    }
    const size_t trackBytes = sequence.W.size() * sizeof(double);
    const double perIteration = result.iterations > 0 ? (seconds - result.timing.start) / result.iterations : 0;
    const double steps = result.timing.posterior + result.timing.basis + result.timing.rotations;
    std::printf("P = %d, F = %d, K = %d, noise %g, seed %u, %s: %d iterations, converged %d\n", P, F, K, noise,
                seed, coarseToFine ? "coarse to fine" : "direct", result.iterations, int(result.converged));
    for (const ReconstructionWarning& warning : result.warnings) std::printf("  warning %s\n", warning.identifier.c_str());
    std::printf("  whole call %.3f s, start %.3f s\n", seconds, result.timing.start);
    std::printf("  per iteration %.2f ms; compiled steps %.2f ms (posterior %.2f, basis %.2f, rotations %.2f); "
                "iteration / steps = %.2f\n",
                1e3 * perIteration, 1e3 * steps / std::max(result.iterations, 1),
                1e3 * result.timing.posterior / std::max(result.iterations, 1),
                1e3 * result.timing.basis / std::max(result.iterations, 1),
                1e3 * result.timing.rotations / std::max(result.iterations, 1),
                steps > 0 ? (seconds - result.timing.start) / steps : 0.0);
    std::printf("  peak heap of the call %.1f MB, tracks %.1f MB: %.2f x the tracks (the result's arrays "
                "included)\n",
                (peakBytes - before) / 1e6, trackBytes / 1e6, double(peakBytes - before) / double(trackBytes));
    if (residentPeak > 0 && residentPeak >= residentBefore) {
        const double grown = 1024.0 * double(residentPeak - residentBefore);
        std::printf("  peak resident growth of the call %.1f MB: %.2f x the tracks (Eigen's own allocations "
                    "included)\n",
                    grown / 1e6, grown / double(trackBytes));
    }
    std::printf("  e3D %.4f\n", frameError(result.shapes, sequence.truth, P, F));
    return 0;
}

#include <Eigen/Dense>

namespace {

double frameError(const std::vector<double>& shapes, const std::vector<double>& truth, int32_t P, int32_t F)
{
    double total = 0;
    for (int32_t f = 0; f < F; ++f) {
        const size_t offset = 3 * size_t(P) * size_t(f);
        Eigen::Map<const Eigen::Matrix<double, 3, Eigen::Dynamic>> X(shapes.data() + offset, 3, P);
        Eigen::Map<const Eigen::Matrix<double, 3, Eigen::Dynamic>> T(truth.data() + offset, 3, P);
        const Eigen::Matrix<double, 3, Eigen::Dynamic> Xc = X.colwise() - X.rowwise().mean();
        const Eigen::Matrix<double, 3, Eigen::Dynamic> Tc = T.colwise() - T.rowwise().mean();
        const Eigen::Matrix3d M = Tc * Xc.transpose();
        Eigen::JacobiSVD<Eigen::Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Eigen::Matrix3d A = svd.matrixU() * svd.matrixV().transpose();
        total += (Tc - A * Xc).norm() / Tc.norm();
    }
    return total / F;
}

}  // namespace
