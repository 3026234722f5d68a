function change = turnChange(Q)
% The RMS change of the camera's turn from one frame to the next (radians),
% from 4 x F quaternions alone (scalar part first).
F = size(Q, 2);
v = zeros(3, F - 1);
for f = 1:F - 1
  D = rotationFromQuaternion(Q(:, f + 1)) * rotationFromQuaternion(Q(:, f))';
  angle = acos(max(-1, min(1, (trace(D) - 1) / 2)));
  axis = [D(3, 2) - D(2, 3); D(1, 3) - D(3, 1); D(2, 1) - D(1, 2)];
  v(:, f) = angle * axis / max(2 * sin(angle), eps);
end
change = sqrt(mean(sum(diff(v, 1, 2) .^ 2, 1)));
end
