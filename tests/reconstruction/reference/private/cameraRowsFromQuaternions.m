function cameraRows = cameraRowsFromQuaternions(Q)
% cameraRows = cameraRowsFromQuaternions(Q): the two camera rows of every
% frame's rotation, in basisSolve's layout.
%
% Q is 4 x F (scalar part first, any non-zero length, Hamilton convention,
% as rotationSweep returns them).  Row f of the 2F x 3 result is the first
% row of the rotation of Q(:, f) / norm(Q(:, f)), row F + f its second row.

  n = sqrt(sum(Q .^ 2, 1));
  w = (Q(1, :) ./ n)';
  x = (Q(2, :) ./ n)';
  y = (Q(3, :) ./ n)';
  z = (Q(4, :) ./ n)';
  cameraRows = [w .^ 2 + x .^ 2 - y .^ 2 - z .^ 2, 2 * (x .* y - w .* z), 2 * (x .* z + w .* y);
                2 * (x .* y + w .* z), w .^ 2 - x .^ 2 + y .^ 2 - z .^ 2, 2 * (y .* z - w .* x)];
end
