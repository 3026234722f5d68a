function image = projectShapes(cameraRows, shapes)
% image = projectShapes(cameraRows, shapes): every frame's shape seen
% through its camera rows, 2 x P x F, for shapes 3 x P x F and cameraRows
% 2F x 3 in basisSolve's layout (row f and row F + f are frame f's rows).

  [~, P, F] = size(shapes);
  x = reshape(shapes(1, :, :), P, F);
  y = reshape(shapes(2, :, :), P, F);
  z = reshape(shapes(3, :, :), P, F);
  image = zeros(2, P, F);
  for r = 1:2
    rows = cameraRows((r - 1) * F + (1:F), :);
    image(r, :, :) = reshape(bsxfun(@times, x, rows(:, 1)') + bsxfun(@times, y, rows(:, 2)') + ...
                             bsxfun(@times, z, rows(:, 3)'), 1, P, F);
  end
end
