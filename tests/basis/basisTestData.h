// Synthetic basisSolve problems for the tests: the five inputs in the host's
// column-major layout, as host arrays, or imported as RowMatrix values.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "basis/rowMatrix.h"
#include "host/standin/standinRuntime.h"

struct HostInput {
    std::vector<size_t> dims;
    std::vector<double> values;  // column-major
};

struct Problem {
    int32_t F, P, K;
    std::array<HostInput, 5> inputs;
};

// A column-major rows x cols matrix filled by value(r, c).
template <class Value>
HostInput makeInput(size_t rows, size_t cols, Value value)
{
    HostInput input{{rows, cols}, std::vector<double>(rows * cols)};
    for (size_t c = 0; c < cols; ++c)
        for (size_t r = 0; r < rows; ++r) input.values[r + c * rows] = value(r, c);
    return input;
}

// Random measurements, means, moments (mean outer product plus a positive
// definite part, or an arbitrary non-symmetric block) and orthonormal rows.
inline Problem randomProblem(int32_t F, int32_t P, int32_t K, unsigned seed, bool symmetric = true)
{
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal;
    Problem problem{F, P, K, {}};
    problem.inputs[0] = makeInput(F, P, [&](size_t, size_t) { return normal(engine); });
    problem.inputs[1] = makeInput(F, P, [&](size_t, size_t) { return normal(engine); });
    HostInput means = makeInput(K, F, [&](size_t, size_t) { return normal(engine); });
    HostInput moments = makeInput(size_t(F) * K, K, [](size_t, size_t) { return 0.0; });
    for (int32_t f = 0; f < F; ++f) {
        std::vector<double> L(size_t(K) * K);
        for (auto& e : L) e = normal(engine);
        for (int32_t i = 0; i < K; ++i)
            for (int32_t j = 0; j < K; ++j) {
                double v = means.values[i + size_t(f) * K] * means.values[j + size_t(f) * K];
                if (symmetric) {
                    for (int32_t m = 0; m < K; ++m) v += L[i * K + m] * L[j * K + m];
                    if (i == j) v += 1.0;
                } else {
                    v += L[i * K + j];
                }
                moments.values[(size_t(f) * K + i) + size_t(F) * K * j] = v;
            }
    }
    problem.inputs[2] = means;
    problem.inputs[3] = moments;
    HostInput rows = makeInput(2 * size_t(F), 3, [](size_t, size_t) { return 0.0; });
    for (int32_t f = 0; f < F; ++f) {
        // Two orthonormal rows by Gram-Schmidt on random vectors.
        double a[3], b[3];
        for (double& e : a) e = normal(engine);
        for (double& e : b) e = normal(engine);
        const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& e : a) e /= na;
        const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        for (int c = 0; c < 3; ++c) b[c] -= ab * a[c];
        const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        for (int c = 0; c < 3; ++c) {
            rows.values[f + 2 * size_t(F) * c] = a[c];
            rows.values[F + f + 2 * size_t(F) * c] = b[c] / nb;
        }
    }
    problem.inputs[4] = rows;
    return problem;
}

inline mxArray* hostArray(const HostInput& input) { return standin::createDouble(input.dims, input.values); }

// The five inputs imported as RowMatrix values (release with releaseImports).
inline std::array<RowMatrix, 5> importAll(const Problem& problem)
{
    std::array<RowMatrix, 5> matrices{};
    for (size_t i = 0; i < 5; ++i) {
        mxArray* array = hostArray(problem.inputs[i]);
        int32_t rows = 0, cols = 0;
        matrices[i] = importMatrix(array, &rows, &cols);
        standin::destroyArray(array);
    }
    return matrices;
}

inline void releaseImports(std::array<RowMatrix, 5>& matrices)
{
    for (RowMatrix& m : matrices) releaseMatrix(m);
}
