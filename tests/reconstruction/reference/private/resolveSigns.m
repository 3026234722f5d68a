function [rows, meanShape] = resolveSigns(rows, W)
% [rows, meanShape] = resolveSigns(rows, W): one sign per frame for camera
% rows that are known only up to sign, so that all frames see one shape.
%
% rows is 2F x 3 (frame f in rows 2f-1 and 2f), W the centred tracks,
% 2 x P x F.  Flipping a frame's rows flips its back-projection
% rows_f' * W(:, :, f), so the signs that make the back-projections agree
% best are those of the leading singular vector of their matrix (one column
% per frame).  The signs are then refined: each frame takes the sign under
% which the least-squares mean shape explains it better, until no sign
% changes.  meanShape (3 x P) is that mean shape.

  [~, P, F] = size(W);
  first = rows(1:2:end, :);
  second = rows(2:2:end, :);
  backProjections = zeros(3 * P, F);
  for i = 1:3
    backProjections(i:3:end, :) = bsxfun(@times, first(:, i)', reshape(W(1, :, :), P, F)) + ...
                                  bsxfun(@times, second(:, i)', reshape(W(2, :, :), P, F));
  end
  [~, ~, V] = svd(backProjections, 'econ');
  signs = sign(V(:, 1));
  signs(signs == 0) = 1;
  for round = 1:20
    [meanShape, fit] = rigidMeanShape(bsxfun(@times, first, signs), bsxfun(@times, second, signs), W);
    newSigns = sign(fit);
    newSigns(newSigns == 0) = 1;
    newSigns = newSigns .* signs;
    if all(newSigns == signs)
      break;
    end
    signs = newSigns;
  end
  rows(1:2:end, :) = bsxfun(@times, first, signs);
  rows(2:2:end, :) = bsxfun(@times, second, signs);
  meanShape = rigidMeanShape(rows(1:2:end, :), rows(2:2:end, :), W);
end
