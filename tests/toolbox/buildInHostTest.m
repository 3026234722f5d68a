% buildInHostTest: tools/buildInHost compiles the modules into a fresh
% folder with the host's own mex command, and what it built loads and
% answers: rotationSweep recovers a rotation, basisSolve matches A\b,
% modePosterior matches the posterior formed with inv, basisExact matches
% pinv of the same system, modeSmoother with a = 0 matches modePosterior,
% and all turn bad calls away with their
% identifiers.

root = fileparts(fileparts(pwd()));
addpath(fullfile(root, 'tools'));
folder = tempname();
built = buildInHost(folder);
addpath(built);      % ahead of any other build on the path
cleanup = onCleanup(@() rmpath(built));

for name = {'rotationSweep', 'basisSolve', 'modePosterior', 'basisExact', 'modeSmoother'}
  found = which(name{1});
  assert(strncmp(found, built, numel(built)), '%s comes from %s, not from the in-host build', name{1}, found);
  assert(exist(fullfile(built, [name{1}, '.m']), 'file') == 2, 'the help file of %s was not copied', name{1});
end
% The reconstruction runs on what was built (a rigid square seen twice).
assert(strncmp(which('reconstructShape'), built, numel(built)), 'reconstructShape was not copied');
assert(exist(fullfile(built, 'private', 'reconstructShapeCore.mex'), 'file') == 3, ...
       'the reconstruction module was not built into private/');
shapes = reconstructShape(cat(3, [0 1 0 1; 0 0 1 1], [0 1 0 1; 0 0 1 1]), 0, 'Display', 'off');
assert(isequal(size(shapes), [3, 4, 2]));

% rotationSweep: noise-free unit-size frames seen from a quarter turn about the view axis.
randn('state', 3);
P = 20;
F = 4;
S = randn(3, P, F) / sqrt(P);
W = zeros(2, P, F);
for f = 1:F
  W(:, :, f) = [0, -1, 0; 1, 0, 0] * S(:, :, f);
end
[Q, costs] = rotationSweep(W, S, repmat([0.9; 0.05; -0.05; 0.8], 1, F));
assert(isequal(size(Q), [4, F]) && isequal(size(costs), [1, F]));
q = Q ./ repmat(sqrt(sum(Q .^ 2, 1)), 4, 1);
assert(max(max(abs(abs(q) - repmat([sqrt(0.5); 0; 0; sqrt(0.5)], 1, F)))) < 1e-3);
assert(all(costs < 1e-6));

% basisSolve: a small well-posed problem against A\b built from the Kronecker forms.
F = 8;
P = 3;
K = 1;
u = randn(F, P);
v = randn(F, P);
means = randn(K, F);
moments = zeros(F * K, K);
cameraRows = zeros(2 * F, 3);
A = zeros(3 * P * (K + 1));
b = zeros(3 * P * (K + 1), 1);
for f = 1:F
  moments(f, 1) = means(f) ^ 2 + 0.5;
  [R, ~] = qr(randn(3));
  cameraRows([f, F + f], :) = R(1:2, :);
  z = [1; means(f)];
  Z = [1, means(f); means(f), moments(f, 1)];
  A = A + kron(Z, kron(eye(P), R(1:2, :)' * R(1:2, :)));
  b = b + kron(z, reshape(R(1:2, :)' * [u(f, :); v(f, :)], [], 1));
end
x = basisSolve(u, v, means, moments, cameraRows);
assert(isequal(size(x), [3 * P * (K + 1), 1]));
assert(norm(x - A \ b) <= 1e-6 * norm(A \ b));
% basisExact: the same system exactly, and pinv when every frame shares frame 1's camera.
assert(norm(basisExact(u, v, means, moments, cameraRows) - A \ b) <= 1e-10 * norm(A \ b));
staticRows = [repmat(cameraRows(1, :), F, 1); repmat(cameraRows(F + 1, :), F, 1)];
As = zeros(3 * P * (K + 1));
bs = zeros(3 * P * (K + 1), 1);
for f = 1:F
  R = staticRows([f, F + f], :);
  As = As + kron([1, means(f); means(f), moments(f, 1)], kron(eye(P), R' * R));
  bs = bs + kron([1; means(f)], reshape(R' * [u(f, :); v(f, :)], [], 1));
end
assert(norm(basisExact(u, v, means, moments, staticRows) - pinv(As) * bs) <= 1e-10 * norm(pinv(As) * bs));

% modePosterior: one frame of a one-mode basis, one point not observed.
basis = randn(3, P, 2);
R = cameraRows([1, F + 1], :);
W1 = R * (basis(:, :, 1) + 0.7 * basis(:, :, 2)) + [1; -2];
W1(2, 3) = NaN;
[mu, moments, residual, filled] = modePosterior(W1, R, basis, 0.01, [1; -2]);
M = reshape(R * basis(:, 1:2, 2), [], 1);
r = reshape(W1(:, 1:2) - [1; -2] - R * basis(:, 1:2, 1), [], 1);
Sigma = inv(1 + M' * M / 0.01);
assert(abs(mu - Sigma * M' * r / 0.01) < 1e-12 && abs(moments - Sigma - mu ^ 2) < 1e-12);
assert(norm(filled(:, 3) - R * (basis(:, 3, 1) + mu * basis(:, 3, 2))) < 1e-12);

% modeSmoother: with a = 0 the same frame's posterior.
[muS, momentsS, residualS, filledS, lagS] = modeSmoother(W1, R, basis, 0.01, [1; -2], 0);
assert(abs(muS - mu) < 1e-12 && abs(momentsS - moments) < 1e-12 && abs(residualS - residual) < 1e-12);
assert(norm(filledS - filled) < 1e-12 && lagS == 0);

% Bad calls are turned away with the modules' identifiers.
try
  rotationSweep(W, S);
  error('rotationSweep accepted two inputs');
catch err
  assert(strcmp(err.identifier, 'rotationSweep:notEnoughInputs'), err.identifier);
end
try
  basisSolve(u, v, means, moments);
  error('basisSolve accepted four inputs');
catch err
  assert(strncmp(err.identifier, 'basisSolve:', 11), err.identifier);
end

try
  basisExact(u, v, means, moments);
  error('basisExact accepted four inputs');
catch err
  assert(strcmp(err.identifier, 'basisExact:notEnoughInputs'), err.identifier);
end
try
  modePosterior(W1, R, basis, 0, [1; -2]);
  error('modePosterior accepted a zero noise variance');
catch err
  assert(strcmp(err.identifier, 'modePosterior:invalidInput'), err.identifier);
end
try
  modeSmoother(W1, R, basis, 0.01, [1; -2], 1);
  error('modeSmoother accepted a = 1');
catch err
  assert(strcmp(err.identifier, 'modeSmoother:invalidInput'), err.identifier);
end

clear cleanup;
confirm_recursive_rmdir(false);
rmdir(folder, 's');
fprintf('buildInHost: the modules built in the host, loaded and answered\n');
