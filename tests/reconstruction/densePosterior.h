// The mode posterior evaluated the long way, as the independent reference
// of the tests: for every frame a dense M of its observed entries built
// point by point, A inverted explicitly by Gauss-Jordan elimination with
// partial pivoting, mu = inv(A) M'r / s2, and e from its expanded form
// ||r||^2 - 2 r'M mu + trace(M'M E[zz']).
#pragma once

#include <vector>

#include "tests/reconstruction/posteriorFixtures.h"

// The four outputs of a call: means K x F, moments F*K x K, residuals 1 x F, filled 2 x P x F.
struct DenseOutputs {
    std::vector<double> means, moments, residuals, filled;
};

DenseOutputs densePosterior(const posteriorFixtures::Problem& s);
