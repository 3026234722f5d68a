function [Q, shape] = rigidFactorization(W)
% [Q, shape] = rigidFactorization(W): camera rotations and one rigid shape
% that explain centred orthographic tracks, by rank-3 factorization.
%
% W is 2 x P x F, centred per frame (every row of W(:, :, f) sums to zero).
% The tracks, stacked as a 2F x P matrix, are factored by a truncated SVD
% into motion (2F x 3) and shape (3 x P).  The factorization is fixed only up
% to an invertible 3 x 3 matrix G; the metric upgrade chooses G so that the
% two motion rows of every frame are orthonormal, in the least-squares sense
% over all frames.  Each frame's rows are then made exactly orthonormal and
% completed to a rotation, and the shape is re-fitted to those rotations.
%
% Q is 4 x F (one unit quaternion per frame, scalar part first) and shape is
% 3 x P, in the units of W.  Nothing about the true shape is used.

  P = size(W, 2);
  F = size(W, 3);
  tracks = reshape(permute(W, [1 3 2]), 2 * F, P);   % rows 2f-1, 2f: frame f

  [U, D, V] = svd(tracks, 'econ');
  root = sqrt(D(1:3, 1:3));
  motion = U(:, 1:3) * root;

  % Metric upgrade: L = G*G' from  m1*L*m1' = 1, m2*L*m2' = 1, m1*L*m2' = 0.
  m1 = motion(1:2:end, :);
  m2 = motion(2:2:end, :);
  system = [symmetricRow(m1, m1); symmetricRow(m2, m2); symmetricRow(m1, m2)];
  target = [ones(2 * F, 1); zeros(F, 1)];
  l = system \ target;
  L = [l(1), l(2), l(3); l(2), l(4), l(5); l(3), l(5), l(6)];
  [E, lambda] = eig((L + L') / 2);
  lambda = max(diag(lambda), 1e-6 * max(abs(diag(lambda))));
  G = E * diag(sqrt(lambda));
  motion = motion * G;

  % Nearest rotation to each frame's pair of rows.
  Q = zeros(4, F);
  rotations = zeros(2, 3, F);
  for f = 1:F
    [u, ~, v] = svd(motion(2 * f - 1:2 * f, :), 'econ');
    rows = u * v';
    R = [rows; cross(rows(1, :), rows(2, :))];
    rotations(:, :, f) = rows;
    Q(:, f) = quaternionFromRotation(R);
  end

  % The shape that best explains all frames under these rotations.
  normal = zeros(3, 3);
  rhs = zeros(3, P);
  for f = 1:F
    normal = normal + rotations(:, :, f)' * rotations(:, :, f);
    rhs = rhs + rotations(:, :, f)' * W(:, :, f);
  end
  shape = normal \ rhs;
end

function rows = symmetricRow(a, b)
% Coefficients of the six unknowns of a symmetric L in a*L*b' (one row per frame).
  rows = [a(:, 1) .* b(:, 1), a(:, 1) .* b(:, 2) + a(:, 2) .* b(:, 1), a(:, 1) .* b(:, 3) + a(:, 3) .* b(:, 1), ...
          a(:, 2) .* b(:, 2), a(:, 2) .* b(:, 3) + a(:, 3) .* b(:, 2), a(:, 3) .* b(:, 3)];
end
