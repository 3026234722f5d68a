function R = rotationFromQuaternion(q)
% R = rotationFromQuaternion(q): the 3 x 3 rotation matrix of q/|q| (q of any
% non-zero length, scalar part first, Hamilton convention).  Its first two
% rows are the orthographic camera rows that rotationSweep fits.

  q = q(:) / norm(q);
  w = q(1); x = q(2); y = q(3); z = q(4);
  R = [w^2 + x^2 - y^2 - z^2, 2 * (x * y - w * z), 2 * (x * z + w * y);
       2 * (x * y + w * z), w^2 - x^2 + y^2 - z^2, 2 * (y * z - w * x);
       2 * (x * z - w * y), 2 * (y * z + w * x), w^2 - x^2 - y^2 + z^2];
end
