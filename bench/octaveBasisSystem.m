function [A, b] = octaveBasisSystem(u, v, coeffMeans, coeffMoments, cameraRows)
% [A, b] = octaveBasisSystem(u, v, coeffMeans, coeffMoments, cameraRows):
% the normal equations that basisSolve solves, built the way an Octave/MATLAB
% user would build them: vectorised, as a sparse matrix.
%
% With F frames, P points and K modes (u, v: F x P; coeffMeans: K x F;
% coeffMoments: F*K x K; cameraRows: 2F x 3), A is the n x n sparse matrix
% sum_f Z_f kron (I_P kron G_f) and b the n x 1 vector sum_f z_f kron g_f,
% n = 3P(K+1), in basisSolve's layout [H0; H1; ...; HK] (3P values each,
% point-major).  Here z_f = [1; coeffMeans(:, f)], Z_f is the (K+1) x (K+1)
% matrix of second moments (first row and column z_f, lower block the frame's
% K x K block of coeffMoments), G_f = a_f' a_f + b_f' b_f for the frame's two
% rotation rows, and g_f(3p+c) = a_f(c) u_fp + b_f(c) v_fp.
% A \ b and pcg(A, b, ...) are then what basisSolve is compared with.

  [F, P] = size(u);
  K = size(coeffMeans, 1);
  B = K + 1;
  a = cameraRows(1:F, :);
  c = cameraRows(F + 1:2 * F, :);

  % Moment matrices of all frames as columns: Z(:, f) = Z_f(:).
  Z = zeros(B, B, F);
  Z(1, 1, :) = 1;
  Z(2:B, 1, :) = reshape(coeffMeans, K, 1, F);
  Z(1, 2:B, :) = reshape(coeffMeans, 1, K, F);
  blocks = reshape(coeffMoments(1:F * K, 1:K)', K, K, F);   % blocks(:, :, f) = block f transposed
  Z(2:B, 2:B, :) = permute(blocks, [2 1 3]);
  Z = reshape(Z, B * B, F);

  % Gram matrices of all frames as columns: G(:, f) = G_f(:).
  G = zeros(9, F);
  for r = 1:3
    for s = 1:3
      G(r + 3 * (s - 1), :) = (a(:, r) .* a(:, s) + c(:, r) .* c(:, s))';
    end
  end

  % The one (3B x 3B) block every point shares: T = sum_f Z_f kron G_f.
  T = reshape(permute(reshape(G * Z', 3, 3, B, B), [1 3 2 4]), 3 * B, 3 * B);

  % Scatter T onto every point's rows and columns.
  [r, s] = ndgrid(0:3 * B - 1, 0:3 * B - 1);
  rowOf = @(i) floor(i / 3) * 3 * P + mod(i, 3);   % offset of block row/col i at point 0
  pointOffset = 3 * (0:P - 1);
  rows = rowOf(r(:)) + pointOffset;
  cols = rowOf(s(:)) + pointOffset;
  values = repmat(T(:), 1, P);
  n = 3 * P * B;
  A = sparse(rows(:) + 1, cols(:) + 1, values(:), n, n);

  % Right-hand side: block k is sum_f z_f(k) g_f, g_f as a 3 x P matrix.
  weights = [ones(1, F); coeffMeans(1:K, 1:F)];
  b = zeros(3 * P, B);
  for k = 1:B
    w = weights(k, :)';
    block = a' * (w .* u) + c' * (w .* v);
    b(:, k) = block(:);
  end
  b = b(:);
end
