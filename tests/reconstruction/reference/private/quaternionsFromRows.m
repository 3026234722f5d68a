function Q = quaternionsFromRows(rows)
% Q = quaternionsFromRows(rows): the unit quaternion of every frame's
% rotation whose first two rows are given (the third is their cross product).
%
% rows is 2F x 3 with frame f in rows 2f-1 and 2f, each pair orthonormal.
% Q is 4 x F, scalar part first, with a non-negative scalar part.  Each frame
% uses the largest of the four candidate components as its pivot, so that no
% division is by a small number.

  r1 = rows(1:2:end, :);
  r2 = rows(2:2:end, :);
  r3 = [r1(:, 2) .* r2(:, 3) - r1(:, 3) .* r2(:, 2), ...
        r1(:, 3) .* r2(:, 1) - r1(:, 1) .* r2(:, 3), ...
        r1(:, 1) .* r2(:, 2) - r1(:, 2) .* r2(:, 1)];
  m11 = r1(:, 1); m12 = r1(:, 2); m13 = r1(:, 3);
  m21 = r2(:, 1); m22 = r2(:, 2); m23 = r2(:, 3);
  m31 = r3(:, 1); m32 = r3(:, 2); m33 = r3(:, 3);
  % four times the squares of w, x, y, z
  squares = [1 + m11 + m22 + m33, 1 + m11 - m22 - m33, 1 - m11 + m22 - m33, 1 - m11 - m22 + m33];
  [~, pivot] = max(squares, [], 2);
  frames = size(r1, 1);
  Q = zeros(4, frames);
  for k = 1:4
    f = pivot == k;
    s = 2 * sqrt(squares(f, k));
    switch k
      case 1
        q = [s / 4, (m32(f) - m23(f)) ./ s, (m13(f) - m31(f)) ./ s, (m21(f) - m12(f)) ./ s];
      case 2
        q = [(m32(f) - m23(f)) ./ s, s / 4, (m12(f) + m21(f)) ./ s, (m13(f) + m31(f)) ./ s];
      case 3
        q = [(m13(f) - m31(f)) ./ s, (m12(f) + m21(f)) ./ s, s / 4, (m23(f) + m32(f)) ./ s];
      otherwise
        q = [(m21(f) - m12(f)) ./ s, (m13(f) + m31(f)) ./ s, (m23(f) + m32(f)) ./ s, s / 4];
    end
    Q(:, f) = q';
  end
  negative = Q(1, :) < 0;
  Q(:, negative) = -Q(:, negative);
  Q = bsxfun(@rdivide, Q, sqrt(sum(Q .^ 2, 1)));
end
