// The marginal log-likelihood of a problem's observed entries evaluated
// densely, the independent reference of the posterior modules' own: every
// observed coordinate is one entry of a Gaussian vector whose mean is
// R_f H0_p + t_f and whose covariance is s2 I + M Cov(z) M', with
// Cov(z_f, z_g) = a^|f - g| I under the chain prior (a = 0: independent
// frames). The full covariance is formed and factored by Eigen's LLT.
#pragma once

#include "tests/posterior/posteriorFixtures.h"

// log N(w_observed; mean, covariance), natural log, with the -n/2 log(2 pi) term.
// depthPrecision lambda > 0 adds, for every frame and every point, one more
// entry: 0 observed as the point's shape along the camera's viewing
// direction d = R(1, :) x R(2, :), mean d'H0_p, loadings d'Hk_p, noise 1 / lambda.
double denseLogLikelihood(const posteriorFixtures::Problem& s, double a, double depthPrecision = 0.0);
