// Small, well-posed, deterministic inputs of the modules, as column-major
// values with their host dimensions, for the reliability tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/hostApi.h"

// One host double array: dimensions and column-major values.
struct HostValues {
    std::vector<size_t> dims;
    std::vector<double> values;
};

// rotationSweep's W (2 x P x F), S (3 x P x F) and Q0 (4 x F): unit-scale
// shapes, W their exact projections under one rotation per frame, Q0 near
// those rotations.
std::vector<HostValues> rotationProblem(int32_t P, int32_t F);

// basisSolve's five inputs for F frames, P points and K modes: measurements
// of a basis under orthonormal camera rows that differ from frame to frame,
// mode means, and moments (outer product of the means plus the identity).
std::vector<HostValues> basisProblem(int32_t F, int32_t P, int32_t K);

// modePosterior's W (2 x P x F), cameraRows (2F x 3), basis (3 x P x (K+1)),
// noiseVariance and translations (2 x F): measurements of the basis under
// orthonormal camera rows that differ from frame to frame, every third
// point of every frame not observed (NaN in one coordinate).
std::vector<HostValues> posteriorProblem(int32_t P, int32_t F, int32_t K);

// Stand-in arrays holding the values; the caller destroys them.
std::vector<mxArray*> hostArrays(const std::vector<HostValues>& inputs);
void destroyArrays(std::vector<mxArray*>* arrays);
