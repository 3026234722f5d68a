function total = expectedSquaredResidual(W, cameraRows, basis, coeffMeans, coeffMoments)
% total = expectedSquaredResidual(W, cameraRows, basis, coeffMeans,
% coeffMoments): sum over frames of E||w_f - vec(R_f (H0 + sum_k z_k Hk))||^2
% when the coefficients z of frame f have mean coeffMeans(:, f) and second
% moment block f of coeffMoments (the shapes of modeCoefficientPosterior):
%   ||r_f||^2 - 2 r_f' M_f mu_f + trace(M_f' M_f E[z z']),
% with r_f = w_f - vec(R_f H0) and M_f = [vec(R_f H1), ..., vec(R_f HK)].
% Divided by the number of image coordinates it is the noise variance that
% best fits the current model.

  P = size(W, 2);
  F = size(W, 3);
  K = size(basis, 3) - 1;
  modes = reshape(basis(:, :, 2:end), 3, P * K);
  total = 0;
  for f = 1:F
    R = cameraRows([f, F + f], :);
    M = reshape(R * modes, 2 * P, K);
    r = reshape(W(:, :, f) - R * basis(:, :, 1), 2 * P, 1);
    moments = coeffMoments((f - 1) * K + (1:K), :);
    total = total + r' * r - 2 * r' * (M * coeffMeans(:, f)) + sum(sum((M' * M) .* moments));
  end
end
