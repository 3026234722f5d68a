% trajectorySpacePeerTest: the benchmark's trajectory-space peer
% (bench/trajectorySpacePeer.m) recovers shapes and cameras from exact
% tracks of a sequence whose trajectories lie in its DCT basis, and refuses
% what it cannot handle.
%
% The fixture: P points whose trajectories are random combinations of the
% first K = 2 vectors of the orthonormal DCT-II over F frames (written out
% here from the textbook definition), seen by orthographic cameras that
% turn three times around the subject while their tilt swings, with a
% translation per frame. Exact tracks admit an exact solution (the true
% cameras times one fixed rotation), and at K = 2 the fit of Q reaches it
% to about 1e-8 in e3D: the tolerance 1e-6 leaves room for that and still
% fails by orders of magnitude for a wrong basis, a wrong Jacobian, wrong
% camera rows or a wrong quaternion convention (each gives 1e-2 or more).
% K = 2 because from K = 3 on the orthonormality cost is flat to high order
% along slowly varying turns of the object (a turn whose angle follows the
% DCT basis keeps the trajectories in its span up to terms of order K), so
% even exact tracks give e3D of about 1e-3 there: a property of the method
% (docs/performance.md), not a fault to catch.

randn('state', 3);
F = 90;
P = 18;
K = 2;
frames = (1:F)';
theta = cos(pi * (2 * frames - 1) * (0:K - 1) / (2 * F)) .* repmat([sqrt(1 / F), sqrt(2 / F) * ones(1, K - 1)], F, 1);
coefficients = randn(3 * K, P);
coefficients(1:3, :) = 4 * coefficients(1:3, :);           % a mean shape larger than its motion
truth = zeros(3, P, F);
W = zeros(2, P, F);
for f = 1:F
  truth(:, :, f) = kron(theta(f, :), eye(3)) * coefficients;
  turn = 2 * pi * 3 * (f - 1) / F;
  tilt = 0.5 + 0.2 * sin(2 * pi * 2 * (f - 1) / F);
  Ry = [cos(turn), 0, sin(turn); 0, 1, 0; -sin(turn), 0, cos(turn)];
  Rx = [1, 0, 0; 0, cos(tilt), -sin(tilt); 0, sin(tilt), cos(tilt)];
  R = Rx * Ry;
  W(:, :, f) = R(1:2, :) * truth(:, :, f) + repmat([3; -2] + f / 10, 1, P);
end

[shapes, quaternions, info] = trajectorySpacePeer(W, K);
assert(isequal(size(shapes), [3, P, F]) && isequal(size(quaternions), [4, F]), 'output sizes');
e3D = reconstructionError(shapes, truth);
assert(e3D < 1e-6, 'e3D %.3g on exact tracks of a K = %d trajectory basis', e3D, K);
cameraError = reconstructionError(shapes, truth, 'Measure', 'camera', 'Quaternions', quaternions, 'Tracks', W);
assert(cameraError < 1e-6, 'camera-frame error %.3g', cameraError);
assert(info.converged && info.orthonormalityCost < 1e-12, 'Q fit: cost %.3g', info.orthonormalityCost);

% The quaternions' rotations (Hamilton, scalar part first, written out here)
% project the shapes onto the centred tracks: rows 1 and 2 are the cameras.
centred = W - repmat(mean(W, 2), [1, P, 1]);
worst = 0;
for f = 1:F
  q = quaternions(:, f);
  assert(abs(norm(q) - 1) < 1e-12 && q(1) >= 0, 'quaternion %d not unit with scalar part >= 0', f);
  w = q(1); x = q(2); y = q(3); z = q(4);
  rows = [w^2 + x^2 - y^2 - z^2, 2 * (x * y - w * z), 2 * (x * z + w * y);
          2 * (x * y + w * z), w^2 - x^2 + y^2 - z^2, 2 * (y * z - w * x)];
  worst = max(worst, norm(rows * shapes(:, :, f) - centred(:, :, f), 'fro') / norm(centred(:, :, f), 'fro'));
end
assert(worst < 1e-8, 'reprojection through the quaternions off by %.3g', worst);

% The 2F x P layout gives the same reconstruction.
stacked = reshape(permute(W, [1, 3, 2]), 2 * F, P);
difference = trajectorySpacePeer(stacked, K) - shapes;
assert(max(abs(difference(:))) < 1e-10 * max(abs(shapes(:))), '2F x P layout');

% One coefficient (a rigid shape) cannot represent these trajectories: the
% error is far from zero, so the exact recovery above is not an accident of
% the data.
assert(reconstructionError(trajectorySpacePeer(W, K - 1), truth) > 1e-2, 'K - 1 fits as well as K');

% Refusals, each with its identifier.
withNaN = W;
withNaN(1, 5, 7) = NaN;
cases = {
  {withNaN, K}, 'trajectorySpacePeer:missing'
  {W, 6}, 'trajectorySpacePeer:invalidInput'                % 3K = 18 > P - 1 = 17
  {W, 0}, 'trajectorySpacePeer:invalidInput'
  {randn(3, P, F), K}, 'trajectorySpacePeer:invalidInput'
};
for i = 1:size(cases, 1)
  try
    trajectorySpacePeer(cases{i, 1}{:});
    error('trajectorySpacePeerTest:noError', 'case %d: no error', i);
  catch failure
    assert(strcmp(failure.identifier, cases{i, 2}), 'case %d: %s (%s)', i, failure.identifier, failure.message);
  end
end
fprintf('trajectorySpacePeer: e3D %.2g, camera error %.2g, reprojection %.2g on exact DCT tracks; %d refusals\n', ...
        e3D, cameraError, worst, size(cases, 1));
