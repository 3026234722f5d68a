// The shape basis's least-squares problem built densely from the projection
// model, for tests: the whole 3P(K+1)-column design of the expected
// objective, its minimum-norm solution and its normal matrix's eigenvalues.
#pragma once

#include <vector>

#include "tests/basisExact/basisFixtures.h"

// The minimum-norm minimiser of the expected objective (basisVector layout),
// by a complete orthogonal decomposition of the stacked design.
std::vector<double> denseMinimumNormBasis(const basisFixtures::BasisProblem& s);

// The eigenvalues of the design's normal matrix D'D (3P(K+1) of them), ascending.
std::vector<double> denseNormalSpectrum(const basisFixtures::BasisProblem& s);
