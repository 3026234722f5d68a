function depth = depthAlongViews(shapes, quaternions)
% depth = depthAlongViews(shapes, quaternions): the largest third camera
% coordinate of any centred point of shapes (3 x P x F, in the fit's frame)
% over the largest centred coordinate, each frame seen by its camera
% (quaternions, 4 x F, [w; x; y; z]). 0 for shapes returned flat.
  [~, P, F] = size(shapes);
  depth = 0;
  for f = 1:F
    n = quaternions(:, f) / norm(quaternions(:, f));
    w = n(1); x = n(2); y = n(3); z = n(4);
    viewing = [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)];
    centred = shapes(:, :, f) - repmat(mean(shapes(:, :, f), 2), 1, P);
    depth = max(depth, max(abs(viewing * centred)) / max(abs(centred(:))));
  end
end
