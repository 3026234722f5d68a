// The joint posterior of all frames' mode coefficients under the chain
// prior z_1 ~ N(0, I), z_f = a z_{f-1} + e_f, e_f ~ N(0, (1 - a^2) I),
// solved densely as the independent reference of the smoother's tests: the
// FK x FK joint precision is the prior's (built term by term from the
// chain's densities) plus blockdiag(M_f'M_f / s2), the information vector
// stacks M_f'r_f / s2, and Eigen inverts the precision and solves for the
// mean in one piece.
#pragma once

#include <vector>

#include "tests/posterior/densePosterior.h"

// The outputs of the smoother (means K x F, moments F*K x K, residuals 1 x F
// by their expanded form ||r||^2 - 2 r'M mu + trace(M'M E[zz']), filled),
// every frame's marginal covariance (K x K each, frame after frame) and
// the summed lag moments sum_f E[z_f z_{f-1}'] (K x K).
struct DenseJoint {
    DenseOutputs outputs;
    std::vector<double> covariances, lagMoments;
};

DenseJoint denseJointPosterior(const posteriorFixtures::Problem& s, double a);
