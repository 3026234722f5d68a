function depth = depthAlongViews(shapes, quaternions)
% depth = depthAlongViews(shapes, quaternions): the largest third camera
% coordinate of any centred point of shapes (3 x P x F, in the fit's frame)
% over the largest centred coordinate, each frame seen by its camera
% (quaternions, 4 x F, scalar part first; examples/rotationFromQuaternion
% gives the camera). 0 for shapes returned flat.
  [~, P, F] = size(shapes);
  depth = 0;
  for f = 1:F
    R = rotationFromQuaternion(quaternions(:, f));
    centred = shapes(:, :, f) - repmat(mean(shapes(:, :, f), 2), 1, P);
    depth = max(depth, max(abs(R(3, :) * centred)) / max(abs(centred(:))));
  end
end
