function [e3d, perFrame, aligned] = reconstructionError(shapes, truth)
%RECONSTRUCTIONERROR  Mean relative 3-D error of reconstructed shapes (e3D).
%   E3D = RECONSTRUCTIONERROR(SHAPES, TRUTH) is the mean over frames of
%   norm(T_f - A_f * X_f, 'fro') / norm(T_f, 'fro'), where X_f and T_f are
%   frame f's reconstructed and true shapes, both centred on their points'
%   mean, and A_f is the orthogonal 3 x 3 matrix (a reflection allowed) that
%   best aligns X_f to T_f. This is the error the non-rigid structure from
%   motion literature reports on motion-capture sequences.
%   [E3D, PERFRAME] = RECONSTRUCTIONERROR(...) also returns the 1 x F errors,
%   and [E3D, PERFRAME, ALIGNED] the centred reconstructed shapes aligned to
%   the truth, A_f * X_f, 3 x P x F.
%
%   SHAPES and TRUTH are 3 x P x F, or 3F x P with frame f in rows 3f-2..3f.
%
%   Example:
%     truth = randn(3, 10, 4);
%     reconstructionError(-truth, truth)      % 0: a mirror image counts as exact
%
%   See also RECONSTRUCTSHAPE.

  shapes = framesOf(shapes, 'SHAPES');
  truth = framesOf(truth, 'TRUTH');
  if ~isequal(size(shapes), size(truth))
    error('reconstructionError:invalidShape', 'SHAPES and TRUTH must have the same size.');
  end
  F = size(truth, 3);
  shapes = bsxfun(@minus, shapes, mean(shapes, 2));
  truth = bsxfun(@minus, truth, mean(truth, 2));
  perFrame = zeros(1, F);
  aligned = shapes;
  for f = 1:F
    T = truth(:, :, f);
    [U, ~, V] = svd(T * shapes(:, :, f)');
    aligned(:, :, f) = U * V' * shapes(:, :, f);
    perFrame(f) = norm(T - aligned(:, :, f), 'fro') / norm(T, 'fro');
  end
  e3d = mean(perFrame);
end

function S = framesOf(S, name)
  if ~isnumeric(S) || ~isreal(S)
    error('reconstructionError:invalidInput', '%s must be a real numeric array.', name);
  end
  S = double(full(S));
  if ndims(S) == 3 && size(S, 1) == 3
    return;
  end
  if ismatrix(S) && mod(size(S, 1), 3) == 0
    S = permute(reshape(S, 3, size(S, 1) / 3, size(S, 2)), [1, 3, 2]);
    return;
  end
  error('reconstructionError:invalidShape', '%s must be 3 x P x F or 3F x P.', name);
end

%!test
%! % A rotation, a mirror image or an offset of any frame costs nothing.
%! truth = randn(3, 8, 5);
%! shapes = truth;
%! [R, ~] = qr(randn(3));
%! shapes(:, :, 2) = R * truth(:, :, 2) + 5;
%! shapes(:, :, 4) = -truth(:, :, 4);
%! [e, ~, aligned] = reconstructionError(shapes, truth);
%! assert(e, 0, 1e-12);
%! assert(aligned, truth - repmat(mean(truth, 2), [1, 8, 1]), 1e-12);

%!test
%! % Hand-computed: one frame exact, one frame's points scaled by 2 (the best
%! % orthogonal alignment is the identity, error ||X - T|| / ||T|| = 1).
%! truth = cat(3, [1 -1 0; 0 0 0; 0 0 0], [1 -1 0; 0 1 -1; 1 0 -1]);
%! shapes = truth;
%! shapes(:, :, 2) = 2 * truth(:, :, 2);
%! [e, perFrame] = reconstructionError(shapes, truth);
%! assert(perFrame, [0, 1], 1e-12);
%! assert(e, 0.5, 1e-12);
%! assert(reconstructionError(reshape(permute(shapes, [1, 3, 2]), 6, 3), reshape(permute(truth, [1, 3, 2]), 6, 3)), 0.5, 1e-12);

%!error <same size> reconstructionError(randn(3, 4, 2), randn(3, 4, 3))
