function [coeffMeans, coeffMoments] = modeCoefficientPosterior(W, cameraRows, basis, noiseVariance)
% [coeffMeans, coeffMoments] = modeCoefficientPosterior(W, cameraRows, basis,
% noiseVariance): the posterior of every frame's K mode coefficients.
%
% Model of frame f: w_f = vec(R_f * (H0 + sum_k z_k Hk)) + noise, with the
% coefficients z ~ N(0, I) a priori and white noise of variance noiseVariance
% on every image coordinate.  W is 2 x P x F, cameraRows 2F x 3 (row f and row
% F+f are the two rotation rows R_f of frame f) and basis 3 x P x (K+1)
% (basis(:, :, 1) = H0, basis(:, :, k+1) = Hk).
%
% With M_f = [vec(R_f H1), ..., vec(R_f HK)] (2P x K) and the residual of the
% mean shape r_f = w_f - vec(R_f H0), the posterior is Gaussian with
%   Sigma_f = inv(I + M_f' M_f / noiseVariance),
%   mu_f    = Sigma_f M_f' r_f / noiseVariance.
% coeffMeans (K x F) holds mu_f in column f; coeffMoments (F*K x K) holds the
% second moments E[z z'] = Sigma_f + mu_f mu_f' in rows (f-1)*K+1 .. f*K:
% the two coefficient inputs of basisSolve.

  P = size(W, 2);
  F = size(W, 3);
  K = size(basis, 3) - 1;
  coeffMeans = zeros(K, F);
  coeffMoments = zeros(F * K, K);
  modes = reshape(basis(:, :, 2:end), 3, P * K);
  for f = 1:F
    R = cameraRows([f, F + f], :);
    M = reshape(R * modes, 2 * P, K);
    r = reshape(W(:, :, f) - R * basis(:, :, 1), 2 * P, 1);
    Sigma = inv(eye(K) + (M' * M) / noiseVariance);
    mu = Sigma * (M' * r) / noiseVariance;
    coeffMeans(:, f) = mu;
    coeffMoments((f - 1) * K + (1:K), :) = Sigma + mu * mu';
  end
end
