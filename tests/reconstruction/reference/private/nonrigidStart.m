function [rows, value] = nonrigidStart(tracks, shapes, starts, seed)
% [rows, value] = nonrigidStart(tracks, shapes, starts, seed): camera rows
% of every frame from a factorization of centred tracks into the given
% number of basis shapes (the mean shape and the modes).
%
% tracks is 2F x P, centred per frame, frame f in rows 2f-1 and 2f.  With
% n = 3 * shapes, a truncated SVD gives tracks ~ motion * B with motion
% 2F x n.  The true motion is motion * G for an invertible G, and for any
% column triple g of G
% every frame's motion(2f-1:2f, :) * g is a scaled pair of orthonormal rows
% (the frame's coefficient of one basis shape times its two camera rows).
% g is found by minimising correctiveCost from several pseudo-random starts,
% keeping the lowest; each frame's rows are then the nearest orthonormal pair
% to motion_f * g, up to a sign per frame that resolveSigns settles.
%
% rows is 2F x 3 in the same frame order; value is the lowest mean cost,
% in [0, 1] (0 for noise-free data that fit the model exactly).

  frames = size(tracks, 1) / 2;
  rank3 = 3 * shapes;
  [U, D, ~] = svd(tracks, 'econ');
  motion = U(:, 1:rank3) * sqrt(D(1:rank3, 1:rank3));
  % Unit mean frame norm: the cost does not depend on the scale, but the
  % minimiser's first step does.
  motion = motion / sqrt(sum(motion(:) .^ 2) / frames);
  normals = standardNormals(rank3 * 3 * starts, seed);
  value = Inf;
  best = [];
  for s = 1:starts
    g = reshape(normals((s - 1) * rank3 * 3 + (1:rank3 * 3)), rank3, 3);
    [g, v] = minimizeBfgs(@(x) correctiveCost(motion, x), g, 400, 1e-9);
    if v < value
      value = v;
      best = g;
    end
  end
  if isempty(best)
    rows = [];
    return;
  end
  rows = orthonormalRows(motion * best);
end
