// basisSolve benchmarks: assembly, one block-sparse product, the solve from a
// fixed start, and a whole call through the stand-in host, at
// (P, K, F) = (100, 3, 200), (500, 5, 300), (2000, 10, 100), (20000, 5, 200);
// the dense reference model where its n x n matrix fits; the import of one
// input (wide F x P and tall P x F at F = 200, P = 20000) beside a plain
// memcpy of the same bytes, the bandwidth it is measured against.
//
// Peak resident memory of one size: run one benchmark alone under
// /usr/bin/time -v, e.g. --benchmark_filter='Call/500/5/300$'.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "basis/assembleNormalEquations.h"
#include "basis/blockSparseProduct.h"
#include "basis/solveBlockCG.h"
#include "basisTestData.h"
#include "denseReference.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

struct Sizes {
    int32_t P, K, F;
};

Sizes sizes(const benchmark::State& state)
{
    return {int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2))};
}

// The assembled system of a random problem of the given sizes.
struct Assembled {
    int32_t n;
    RowMatrix T, b;
};

Assembled assembled(const Sizes& s)
{
    const Problem problem = randomProblem(s.F, s.P, s.K, 42);
    auto in = importAll(problem);
    const int32_t n = 3 * s.P * (s.K + 1);
    Assembled a{n, newZeroMatrix(3 * (s.K + 1), 3 * (s.K + 1)), newZeroMatrix(1, n)};
    assembleNormalEquations(in[0], in[1], in[2], in[3], in[4], s.F, s.P, s.K, a.T, a.b);
    releaseImports(in);
    return a;
}

void startVector(RowMatrix x, int32_t P)
{
    std::srand(1);
    for (int32_t i = 0; i < 3 * P; ++i) x[0][i] = (std::rand() % 32768) / 32767.0;
}

void Assembly(benchmark::State& state)
{
    const Sizes s = sizes(state);
    const Problem problem = randomProblem(s.F, s.P, s.K, 42);
    auto in = importAll(problem);
    const int32_t n = 3 * s.P * (s.K + 1);
    for (auto _ : state) {
        RowMatrix T = newZeroMatrix(3 * (s.K + 1), 3 * (s.K + 1));
        RowMatrix b = newZeroMatrix(1, n);
        assembleNormalEquations(in[0], in[1], in[2], in[3], in[4], s.F, s.P, s.K, T, b);
        benchmark::DoNotOptimize(b[0][0]);
        releaseMatrix(T);
        releaseMatrix(b);
    }
    releaseImports(in);
}

void Product(benchmark::State& state)
{
    const Sizes s = sizes(state);
    Assembled a = assembled(s);
    std::vector<double> v(a.n, 0.5), out(a.n);
    for (auto _ : state) {
        multiplyBlockSparse(a.n, s.K, a.T, v.data(), out.data());
        benchmark::ClobberMemory();
    }
    // Each product streams its input and its output vector once.
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * a.n);
    releaseMatrix(a.T);
    releaseMatrix(a.b);
}

void Solve(benchmark::State& state)
{
    const Sizes s = sizes(state);
    Assembled a = assembled(s);
    RowMatrix x = newZeroMatrix(1, a.n);
    double result = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < a.n; ++i) x[0][i] = 0.0;
        startVector(x, s.P);
        state.ResumeTiming();
        result = solveBlockCG(a.n, a.T, a.b, 1000, 1e-9, s.K, x);
    }
    state.counters["residual"] = result;
    releaseMatrix(x);
    releaseMatrix(a.T);
    releaseMatrix(a.b);
}

void Call(benchmark::State& state)
{
    const Sizes s = sizes(state);
    const Problem problem = randomProblem(s.F, s.P, s.K, 42);
    std::vector<const mxArray*> in;
    for (const HostInput& input : problem.inputs) in.push_back(hostArray(input));
    standin::resetAllocations();
    for (auto _ : state) {
        standin::CallResult result = standin::call(mexFunction, 1, in);
        if (result.failed) state.SkipWithError(result.message.c_str());
        standin::destroyOutputs(result);
    }
    // The module's own heap at its peak (imports, normal equations, vectors).
    state.counters["peakHeapMB"] = double(standin::peakBlockBytes()) / 1e6;
    for (const mxArray* a : in) standin::destroyArray(const_cast<mxArray*>(a));
}

// A rows x cols host array of random values.
mxArray* randomArray(size_t rows, size_t cols)
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(rows * cols);
    for (double& e : values) e = uniform(engine);
    return standin::createDouble({rows, cols}, values);
}

// importMatrix of one rows x cols array, allocation and release included.
void Import(benchmark::State& state)
{
    const size_t rows = size_t(state.range(0)), cols = size_t(state.range(1));
    mxArray* array = randomArray(rows, cols);
    for (auto _ : state) {
        int32_t m = 0, n = 0;
        RowMatrix copy = importMatrix(array, &m, &n);
        if (!copy) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        releaseMatrix(copy);
    }
    // Bytes copied: each element is read once and written once.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rows * cols * sizeof(double)));
    standin::destroyArray(array);
}

// The bandwidth reference: memcpy of the same bytes into a block in use.
void Memcpy(benchmark::State& state)
{
    const size_t count = size_t(state.range(0)) * size_t(state.range(1));
    mxArray* array = randomArray(size_t(state.range(0)), size_t(state.range(1)));
    std::vector<double> target(count);
    for (auto _ : state) {
        std::memcpy(target.data(), mxGetPr(array), count * sizeof(double));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * sizeof(double)));
    standin::destroyArray(array);
}

void importShapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rows", "cols"})->Unit(benchmark::kMillisecond);
    b->Args({200, 20000})->Args({20000, 200});
}

void DenseAssembly(benchmark::State& state)
{
    const Sizes s = sizes(state);
    const Problem problem = randomProblem(s.F, s.P, s.K, 42);
    auto in = importAll(problem);
    const int32_t n = 3 * s.P * (s.K + 1);
    for (auto _ : state) {
        RowMatrix A = newZeroMatrix(n, n);
        RowMatrix b = newZeroMatrix(1, n);
        denseAssemble(in[0], in[1], in[2], in[3], in[4], s.F, s.P, s.K, A, b);
        benchmark::DoNotOptimize(b[0][0]);
        releaseMatrix(A);
        releaseMatrix(b);
    }
    releaseImports(in);
}

// The dense reference system of a random problem of these sizes; returns n.
int32_t denseSystem(const Sizes& s, RowMatrix* A, RowMatrix* b)
{
    const Problem problem = randomProblem(s.F, s.P, s.K, 42);
    auto in = importAll(problem);
    const int32_t n = 3 * s.P * (s.K + 1);
    *A = newZeroMatrix(n, n);
    *b = newZeroMatrix(1, n);
    denseAssemble(in[0], in[1], in[2], in[3], in[4], s.F, s.P, s.K, *A, *b);
    releaseImports(in);
    return n;
}

void DenseSolve(benchmark::State& state)
{
    const Sizes s = sizes(state);
    RowMatrix A = nullptr;
    RowMatrix b = nullptr;
    const int32_t n = denseSystem(s, &A, &b);
    RowMatrix x = newZeroMatrix(1, n);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < n; ++i) x[0][i] = 0.0;
        startVector(x, s.P);
        state.ResumeTiming();
        benchmark::DoNotOptimize(denseSolve(n, A, b, 1000, 1e-9, s.K, x));
    }
    releaseMatrix(x);
    releaseMatrix(A);
    releaseMatrix(b);
}

void DenseProduct(benchmark::State& state)
{
    const Sizes s = sizes(state);
    RowMatrix A = nullptr;
    RowMatrix b = nullptr;
    const int32_t n = denseSystem(s, &A, &b);
    std::vector<double> v(n, 0.5), out(n);
    for (auto _ : state) {
        denseProduct(n, s.K, A, v.data(), out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * n);
    releaseMatrix(A);
    releaseMatrix(b);
}

void allSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"P", "K", "F"})->Unit(benchmark::kMillisecond);
    b->Args({100, 3, 200})->Args({500, 5, 300})->Args({2000, 10, 100})->Args({20000, 5, 200});
}

// The dense n x n matrix fits (8n^2 bytes) only at the two smaller sizes.
void denseSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"P", "K", "F"})->Unit(benchmark::kMillisecond);
    b->Args({100, 3, 200})->Args({500, 5, 300});
}

}  // namespace

BENCHMARK(Assembly)->Apply(allSizes);
BENCHMARK(Product)->Apply(allSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Solve)->Apply(allSizes);
BENCHMARK(Call)->Apply(allSizes);
BENCHMARK(Import)->Apply(importShapes);
BENCHMARK(Memcpy)->Apply(importShapes);
BENCHMARK(DenseAssembly)->Apply(denseSizes)->Iterations(1);
BENCHMARK(DenseProduct)->Apply(denseSizes);
BENCHMARK(DenseSolve)->Apply(denseSizes)->Iterations(1);

BENCHMARK_MAIN();
