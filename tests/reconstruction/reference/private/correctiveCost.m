function [value, gradient] = correctiveCost(motion, g)
% [value, gradient] = correctiveCost(motion, g): how far the frames of
% motion * g are from scaled pairs of orthonormal rows.
%
% motion is 2F x n (rows 2f-1 and 2f belong to frame f) and g is n x 3.
% With A_f = motion(2f-1:2f, :) * g and [a b; b c] = A_f * A_f', a frame's
% term is 1 - 4 (a c - b^2) / (a + c)^2 = ((a - c)^2 + 4 b^2) / (a + c)^2:
% zero exactly when the two rows of A_f are orthogonal and of equal length,
% and at most one otherwise, so every frame weighs alike whatever its scale.
% value is the mean of the terms over the frames; gradient (n x 3) is its
% derivative with respect to g.

  frames = size(motion, 1) / 2;
  A = motion * g;
  first = A(1:2:end, :);
  second = A(2:2:end, :);
  a = sum(first .^ 2, 2);
  b = sum(first .* second, 2);
  c = sum(second .^ 2, 2);
  total = a + c;
  spread = a - c;
  numerator = spread .^ 2 + 4 * b .^ 2;
  totalSquared = total .^ 2;
  value = sum(numerator ./ totalSquared) / frames;
  if nargout > 1
    % d term / d(a, b, c); then d term / d A_f = 2 [da, db/2; db/2, dc] A_f.
    common = 2 * numerator ./ (totalSquared .* total);
    da = 2 * spread ./ totalSquared - common;
    dc = -2 * spread ./ totalSquared - common;
    db = 8 * b ./ totalSquared;
    dA = zeros(size(A));
    dA(1:2:end, :) = 2 * bsxfun(@times, da, first) + bsxfun(@times, db, second);
    dA(2:2:end, :) = 2 * bsxfun(@times, dc, second) + bsxfun(@times, db, first);
    gradient = (motion' * dA) / frames;
  end
end
