% Numerical trouble in the inputs, as a user of the toolbox sees it: no
% error, NaN in the costs (or posteriors) of the frames it reaches, and the
% "Large CG error" notice when the basis solve could not take a step.

% Three unit-scale frames of four points, W the exact projections of S.
P = 4; F = 3;
S = reshape(sin(1.3 * (0:3*P*F-1) + 0.5), 3, P, F);
Q0 = [1 1 1; 0.3 0.5 0.7; -0.4 -0.3 -0.2; 0.2 -0.1 -0.4];
W = zeros(2, P, F);
for f = 1:F
  q = Q0(:, f) / norm(Q0(:, f));
  R = [q(1)^2+q(2)^2-q(3)^2-q(4)^2, 2*(q(2)*q(3)-q(1)*q(4)), 2*(q(2)*q(4)+q(1)*q(3));
       2*(q(2)*q(3)+q(1)*q(4)), q(1)^2-q(2)^2+q(3)^2-q(4)^2, 2*(q(3)*q(4)-q(1)*q(2))];
  W(:, :, f) = R * S(:, :, f);
end

% A zero start quaternion in a later frame: its cost stays NaN, the
% rotations are those of the untroubled call.
[q, cost] = rotationSweep(W, S, Q0);
Qz = Q0; Qz(:, 2) = 0;
[qz, costz] = rotationSweep(W, S, Qz);
assert(isnan(costz(2)) && all(isfinite(costz([1 3]))));
assert(isequal(qz, q));

% NaN in every measurement: every cost is NaN and every frame returns
% frame 1's start unchanged.
[qn, costn] = rotationSweep(NaN(2, P, F), S, Q0);
assert(all(isnan(costn)));
assert(isequal(qn, repmat(Q0(:, 1), 1, F)));

% Coordinates of 1e200 in frame 3: their squares overflow, the frame's cost
% is not finite and it returns frame 2's rotation.
[qh, costh] = rotationSweep(cat(3, W(:, :, 1:2), 1e200 * W(:, :, 3)), cat(3, S(:, :, 1:2), 1e200 * S(:, :, 3)), Q0);
assert(~isfinite(costh(3)) && all(isfinite(costh(1:2))));

% basisSolve: two frames, three points, no modes, cameras that differ.
u = [1 2 3; 2 1 0]; v = [0 1 2; 1 1 1];
cameraRows = [1 0 0; 0.6 0 0.8; 0 1 0; 0 1 0];
out = evalc('x = basisSolve(u, v, zeros(0, 2), zeros(0, 0), cameraRows);');
assert(isempty(out) && all(isfinite(x)));

% NaN in a measurement: the solve takes no step, the notice says so, and the
% start values in [0, 1] come back.
un = u; un(2, 2) = NaN;
out = evalc('xn = basisSolve(un, v, zeros(0, 2), zeros(0, 0), cameraRows);');
assert(strcmp(out, sprintf('Large CG error\n')));
assert(all(xn >= 0 & xn <= 1));

% No camera sees anything: every basis fits, the start comes back, no notice.
out = evalc('x0 = basisSolve(u, v, zeros(0, 2), zeros(0, 0), zeros(4, 3));');
assert(isempty(out) && all(x0 >= 0 & x0 <= 1));

% modePosterior: NaN in frame 2's camera rows makes that frame's posterior
% NaN, silently; frames 1 and 3 are those of the untroubled call.
basis = reshape(cos(0.7 * (0:3*P*2-1)), 3, P, 2);
rows = [1 0 0; 0.6 0 0.8; 1 0 0; 0 1 0; 0 1 0; 0 1 0];
T = zeros(2, F);
Wm = W; Wm(1, 2, 1) = NaN;
[mu, E, e] = modePosterior(Wm, rows, basis, 0.5, T);
rowsn = rows; rowsn(2, 3) = NaN;
out = evalc('[mun, En, en] = modePosterior(Wm, rowsn, basis, 0.5, T);');
assert(isempty(out) && isnan(mun(2)) && all(isnan(En(2, :))) && isnan(en(2)));
assert(isequal(mun([1 3]), mu([1 3])) && isequal(en([1 3]), e([1 3])));

% Every point missing: every frame keeps the prior and every point is predicted.
[mu0, E0, e0, filled0] = modePosterior(NaN(2, P, F), rows, basis, 0.5, T);
assert(isequal(mu0, zeros(1, F)) && isequal(E0, ones(F, 1)) && isequal(e0, zeros(1, F)));
assert(all(isfinite(filled0(:))));
