function ratios = compareShapeStd(reported, laplace)
%COMPARESHAPESTD  A reported per-point deviation against laplaceShapeStd's, as ratios (reported over Laplace).
%   RATIOS = COMPARESHAPESTD(REPORTED, LAPLACE) takes REPORTED, 3 x P x F
%   standard deviations of every point's coordinates in the model's frame
%   (as reconstructShape's info.shapeStd), and LAPLACE from
%   laplaceShapeStd on the same fit, and returns the ratios of their root
%   mean squares:
%     rms            over all points, frames and coordinates
%     perCoordinate  1 x 3, the model frame's x, y and z
%     perPoint       1 x 3: the median, 10 % and 90 % points of the
%                    (point, frame) ratios (each over its three coordinates)
%     view, image    along each frame's viewing direction (the third row
%                    of its rotation) and in its image plane (the first
%                    two): REPORTED's variance along a direction d taken as
%                    sum_i d_i^2 REPORTED_i^2 (it holds no correlations),
%                    LAPLACE's as d' C d
%     viewDiagonal   as view, with LAPLACE's variance also taken from its
%                    diagonal alone: how much of view is the missing
%                    correlations
[~, P, F] = size(reported);
r2 = reshape(reported, 3, []) .^ 2;
l2 = reshape(laplace.std, 3, []) .^ 2;
ratios.rms = sqrt(sum(r2(:)) / sum(l2(:)));
ratios.perCoordinate = sqrt(sum(r2, 2) ./ sum(l2, 2))';
each = sort(sqrt(sum(r2, 1) ./ sum(l2, 1)));
m = numel(each);
pick = @(q) each(max(1, min(m, round(q * (m - 1)) + 1)));
ratios.perPoint = [pick(0.5), pick(0.1), pick(0.9)];
sums = zeros(1, 5);
for f = 1:F
  R = laplace.rotations(:, :, f);
  for p = 1:P
    C = laplace.covariance(:, :, p, f);
    camera = diag(R * C * R')';
    cameraDiagonal = (R .^ 2 * diag(C))';
    reportedCamera = (R .^ 2 * (reported(:, p, f) .^ 2))';
    sums = sums + [reportedCamera(3), camera(3), sum(reportedCamera(1:2)), sum(camera(1:2)), cameraDiagonal(3)];
  end
end
ratios.view = sqrt(sums(1) / sums(2));
ratios.image = sqrt(sums(3) / sums(4));
ratios.viewDiagonal = sqrt(sums(1) / sums(5));
end
