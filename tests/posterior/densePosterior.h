// The mode posterior evaluated the long way, as the independent reference
// of the tests: for every frame a dense M of its observed entries built
// point by point, A inverted explicitly by Gauss-Jordan elimination with
// partial pivoting, mu = inv(A) M'r / s2, and e from its expanded form
// ||r||^2 - 2 r'M mu + trace(M'M E[zz']).
#pragma once

#include <vector>

#include "tests/posterior/posteriorFixtures.h"

// The four outputs of a call: means K x F, moments F*K x K, residuals 1 x F, filled 2 x P x F.
struct DenseOutputs {
    std::vector<double> means, moments, residuals, filled;
};

DenseOutputs densePosterior(const posteriorFixtures::Problem& s);

// Frame f over its observed points O, built point by point: M (2|O| x K,
// row-major) and r, with the camera rows R (row-major, 2 x 3).
struct DenseFrame {
    std::vector<size_t> seen;
    std::vector<double> M, r;
    double R[2][3];
};
DenseFrame denseFrame(const posteriorFixtures::Problem& s, size_t f);

// filled(:, :, f) for the mean mu: w - t where observed, R (H0 + sum_k mu_k Hk) where not.
void denseFill(const posteriorFixtures::Problem& s, size_t f, const DenseFrame& frame, const double* mu,
               double* filled);
