function [filled, translations] = completeTracks(W, observed, rank, iterations)
% [filled, translations] = completeTracks(W, observed, rank, iterations):
% the tracks with their missing entries filled by a low-rank completion.
%
% W is 2 x P x F with NaN where a point is missing, observed its P x F mask.
% The tracks, stacked 2F x P and centred per frame, are modelled as a matrix
% of the given rank plus one translation per frame: missing entries start at
% their frame's observed mean and are replaced, in turn, by the rank-r
% approximation of the completed tracks plus the translation, for the given
% number of iterations or until the fill no longer moves.  filled is the
% completed, uncentred 2 x P x F array; translations (2 x F) the per-frame
% means of the completed tracks.

  [~, P, F] = size(W);
  missing = reshape(permute(repmat(reshape(~observed, 1, P, F), [2, 1, 1]), [1, 3, 2]), 2 * F, P);
  tracks = reshape(permute(W, [1, 3, 2]), 2 * F, P);    % rows 2f-1, 2f: frame f
  counts = max(sum(~missing, 2), 1);
  tracks(missing) = 0;
  observedMean = sum(tracks, 2) ./ counts;
  fill = repmat(observedMean, 1, P);
  tracks(missing) = fill(missing);
  if any(missing(:))
    for i = 1:iterations
      means = mean(tracks, 2);
      centred = bsxfun(@minus, tracks, means);
      [U, D, V] = svd(centred, 'econ');
      r = min(rank, size(D, 1));
      lowRank = bsxfun(@plus, U(:, 1:r) * D(1:r, 1:r) * V(:, 1:r)', means);
      change = norm(lowRank(missing) - tracks(missing)) / max(norm(tracks(:)), realmin);
      tracks(missing) = lowRank(missing);
      if change < 1e-9
        break;
      end
    end
  end
  filled = permute(reshape(tracks, 2, F, P), [1, 3, 2]);
  translations = reshape(mean(filled, 2), 2, F);
end
