% demoRotationSweep: refine the camera rotations of a small synthetic
% sequence with rotationSweep and print, per frame, the recorded cost and
% the angle between the recovered and the true rotation.
%
% The data are of unit size, as rotationSweep expects: Gaussian 3-D points
% of spread 1 seen by a slowly turning orthographic camera, with a little
% measurement noise.  The starts are the true rotations disturbed by noise.

P = 40;             % points
F = 12;             % frames
noise = 0.01;       % measurement noise, in units of the shape's spread
randn('state', 1);

S = randn(3, P, F);
W = zeros(2, P, F);
Qtrue = zeros(4, F);
axis = [0.48; 0.6; 0.64];            % unit turning axis
for f = 1:F
  half = 0.04 * (f - 1);             % half the turning angle of frame f
  q = [cos(half); sin(half) * axis];
  Qtrue(:, f) = q;
  w = q(1); x = q(2); y = q(3); z = q(4);
  rows = [w^2 + x^2 - y^2 - z^2, 2 * (x * y - w * z), 2 * (x * z + w * y);
          2 * (x * y + w * z), w^2 - x^2 + y^2 - z^2, 2 * (y * z - w * x)];
  W(:, :, f) = rows * S(:, :, f) + noise * randn(2, P);
end
Q0 = Qtrue + 0.1 * randn(4, F);

tic;
[Q, costs] = rotationSweep(W, S, Q0);
elapsed = toc;

fprintf('rotationSweep on %d frames of %d points (%.2f ms)\n', F, P, 1000 * elapsed);
fprintf('%6s  %12s  %12s  %18s\n', 'frame', 'cost', 'noise level', 'rotation error');
for f = 1:F
  qhat = Q(:, f) / norm(Q(:, f));
  % q and -q are the same rotation; the angle between two rotations is
  % twice the angle between their unit quaternions.
  angle = 2 * acos(min(1, abs(qhat' * Qtrue(:, f))));
  fprintf('%6d  %12.4e  %12.4e  %14.4f deg\n', f, costs(f), 2 * P * noise^2, angle * 180 / pi);
end
