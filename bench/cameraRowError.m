function e = cameraRowError(Q, R)
%CAMERAROWERROR  How far estimated cameras are from the true ones.
%   E = CAMERAROWERROR(Q, R) is the median over the frames of
%   norm(Rq_f(1:2, :) * A - R(1:2, :, f), 'fro'), Rq_f the rotation of
%   quaternion Q(:, f) (4 x F, scalar part first) and R the true rotations
%   (3 x 3 x F), after the one orthogonal A (a mirror allowed) that best
%   aligns all the camera rows: a reconstruction's cameras are defined only
%   up to one turn of the whole sequence. 0 for exact cameras; about 2.8
%   for a frame whose two rows point the other way.
%
%   See also startDiagnosis, rotationFromQuaternion.

  F = size(R, 3);
  rows = zeros(2, 3, F);
  cross = zeros(3);
  for f = 1:F
    rotation = rotationFromQuaternion(Q(:, f));
    rows(:, :, f) = rotation(1:2, :);
    cross = cross + rows(:, :, f)' * R(1:2, :, f);
  end
  [U, ~, V] = svd(cross);
  A = U * V';
  errors = zeros(1, F);
  for f = 1:F
    errors(f) = norm(rows(:, :, f) * A - R(1:2, :, f), 'fro');
  end
  e = median(errors);
end
