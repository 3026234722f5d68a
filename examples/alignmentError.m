function [relativeError, aligned] = alignmentError(shapes, truth)
% [relativeError, aligned] = alignmentError(shapes, truth): how far a
% reconstructed sequence of 3-D shapes is from the true one, relative to the
% size of the true shape, after the best rigid alignment.
%
% shapes and truth are 3 x P x F.  Both are centred per frame; then one
% orthogonal matrix A (a rotation, or a rotation with a reflection: the depth
% of an orthographic reconstruction is defined only up to a mirror image)
% minimises ||truth - A * shapes|| over the whole sequence (orthogonal
% Procrustes).  relativeError = ||truth - A * shapes|| / ||truth|| (Frobenius
% norms over all points and frames); aligned = A * shapes, centred, 3 x P x F.

  [~, P, F] = size(shapes);
  X = reshape(shapes, 3, P * F);
  T = reshape(truth, 3, P * F);
  for f = 1:F
    cols = (f - 1) * P + (1:P);
    X(:, cols) = X(:, cols) - repmat(mean(X(:, cols), 2), 1, P);
    T(:, cols) = T(:, cols) - repmat(mean(T(:, cols), 2), 1, P);
  end
  [U, ~, V] = svd(T * X');
  A = U * V';
  relativeError = norm(T - A * X, 'fro') / norm(T, 'fro');
  aligned = reshape(A * X, 3, P, F);
end
