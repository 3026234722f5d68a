function [basis, noiseVariance] = initialBasis(W, cameraRows, meanShape, K)
% [basis, noiseVariance] = initialBasis(W, cameraRows, meanShape, K): a first
% shape basis for given camera rows.
%
% W is 2 x P x F (centred, complete), cameraRows 2F x 3 (basisSolve's
% layout) and meanShape 3 x P.  The K modes are the principal directions of
% what the mean shape leaves unexplained in each frame, back-projected to
% 3-D by the frame's rows, scaled to the spread of the coefficients along
% them (so that N(0, I) coefficients fit).  noiseVariance is the mean
% squared residual of the mean shape per image coordinate.

  [~, P, F] = size(W);
  first = cameraRows(1:F, :);
  second = cameraRows(F + 1:end, :);
  u = reshape(W(1, :, :), P, F)';
  v = reshape(W(2, :, :), P, F)';
  ru = u - first * meanShape;        % F x P residuals
  rv = v - second * meanShape;
  residuals = zeros(F, 3 * P);       % row f: frame f's residual back-projected
  for i = 1:3
    residuals(:, i:3:end) = bsxfun(@times, first(:, i), ru) + bsxfun(@times, second(:, i), rv);
  end
  basis = zeros(3, P, K + 1);
  basis(:, :, 1) = meanShape;
  if K > 0
    [~, D, V] = svd(residuals, 'econ');
    modes = min(K, size(V, 2));
    for k = 1:modes
      basis(:, :, k + 1) = reshape(V(:, k) * D(k, k) / sqrt(F), 3, P);
    end
  end
  noiseVariance = (sum(ru(:) .^ 2) + sum(rv(:) .^ 2)) / (2 * P * F);
end
