// The marginal log-likelihood of a problem's observed entries evaluated
// densely, the independent reference of the posterior modules' own: every
// observed coordinate is one entry of a Gaussian vector whose mean is
// R_f H0_p + t_f and whose covariance is s2 I + M Cov(z) M', with
// Cov(z_f, z_g) = a^|f - g| I under the chain prior (a = 0: independent
// frames). The full covariance is formed and factored by Eigen's LLT.
#pragma once

#include "tests/posterior/posteriorFixtures.h"

// log N(w_observed; mean, covariance), natural log, with the -n/2 log(2 pi) term.
double denseLogLikelihood(const posteriorFixtures::Problem& s, double a);
