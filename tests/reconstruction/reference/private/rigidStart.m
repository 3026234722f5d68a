function rows = rigidStart(tracks)
% rows = rigidStart(tracks): camera rows of every frame from a rank-3
% factorization of centred tracks (the rigid model).
%
% tracks is 2F x P, centred per frame, frame f in rows 2f-1 and 2f.  A
% truncated SVD gives motion (2F x 3) up to an invertible G; the metric
% upgrade picks L = G G' so that every frame's two rows are orthonormal in
% the least-squares sense (a linear problem in the six entries of L).  Each
% frame's rows are then made exactly orthonormal.  rows is 2F x 3.

  [U, D, ~] = svd(tracks, 'econ');
  rank3 = min(3, size(D, 1));
  motion = zeros(size(tracks, 1), 3);
  motion(:, 1:rank3) = U(:, 1:rank3) * sqrt(D(1:rank3, 1:rank3));
  first = motion(1:2:end, :);
  second = motion(2:2:end, :);
  frames = size(first, 1);
  system = [symmetricRow(first, first); symmetricRow(second, second); symmetricRow(first, second)];
  target = [ones(2 * frames, 1); zeros(frames, 1)];
  l = pinv(system) * target;
  L = [l(1), l(2), l(3); l(2), l(4), l(5); l(3), l(5), l(6)];
  [E, lambda] = eig((L + L') / 2);
  lambda = diag(lambda);
  lambda = max(lambda, 1e-6 * max(abs(lambda)));
  rows = orthonormalRows(motion * E * diag(sqrt(lambda)));
end

function rows = symmetricRow(a, b)
% Coefficients of the six unknowns of a symmetric L in a * L * b' (a row per frame).
  rows = [a(:, 1) .* b(:, 1), a(:, 1) .* b(:, 2) + a(:, 2) .* b(:, 1), a(:, 1) .* b(:, 3) + a(:, 3) .* b(:, 1), ...
          a(:, 2) .* b(:, 2), a(:, 2) .* b(:, 3) + a(:, 3) .* b(:, 2), a(:, 3) .* b(:, 3)];
end
