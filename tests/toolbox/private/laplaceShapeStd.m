function laplace = laplaceShapeStd(W, model)
%LAPLACESHAPESTD  Each point's posterior deviation from a dense Laplace approximation of the fit.
%   LAPLACE = LAPLACESHAPESTD(W, MODEL) takes tracks W (2F x P, frame f in
%   rows 2f-1 and 2f, or 2 x P x F) and a fitted model in the model's own
%   frame, a struct with the fields reconstructShape's INFO gives:
%     basis                3 x P x (K+1), mean shape then modes, centred
%     quaternions          4 x F, scalar first (camera rows: the first two
%                          rows of the rotation matrix)
%     translations         2 x F
%     noiseVariance        scalar
%     temporalCoefficient  a (held fixed for K = 0 or F = 1)
%   and returns the covariance of every point's posterior mean shape under
%   the Laplace approximation of p(theta | W) at the fit, plus the
%   coefficients' own posterior, built only from modeSmoother's exact
%   log-likelihood and posterior moments:
%
%   theta = [H0 (3P); the modes' coordinates in the centred subspace
%   (3(P-1) each: the fit keeps them centred); each frame's rotation
%   vector, R_f <- expm([w_f]x) R_f (3F); t (2F); log s2; atanh(a)]. H is
%   the Hessian of -log p(W | theta) by central differences (four
%   evaluations per pair) with steps 1/50 of each parameter's deviation
%   from a first pass of diagonal curvatures, all of it in those scaled
%   coordinates. Its null space (eigenvalues far below the rest: the
%   global rotation of the shapes against the cameras, the mean shape's
%   shift against the translations, the modes' orthogonal mixing) is
%   dropped by the pseudo-inverse, and checked against those directions
%   built directly. The mean shapes' Jacobian J comes from modeSmoother's
%   means at theta -/+ a step; the covariance of all mean shapes,
%   Pi J H+ J' Pi, is taken after the global rotation and shift the
%   gauge leaves free are projected out (Pi: the orthogonal projector onto
%   their complement over all points and frames, as a least-squares
%   alignment of every frame by one rotation and one shift would do), so
%   that it does not depend on how H+ fixes the gauge. Each point and
%   frame adds V_p Cov(z_f) V_p'.
%
%   LAPLACE fields:
%     covariance    3 x 3 x P x F, each point's covariance (model frame)
%     std           3 x P x F, the square roots of its diagonal
%     coefficientStd  3 x P x F, the same of the coefficients' part alone
%     rotations     3 x 3 x F, each frame's full rotation (camera rows
%                   first, then their cross product: the viewing direction)
%     logLikelihood modeSmoother's log-likelihood at the fit
%     coefficients  K x F, modeSmoother's means at the fit
%     gradient      the log-likelihood's gradient in scaled coordinates
%                   (each parameter in units of its deviation): near 0 at
%                   a maximum
%     stepChange    the largest change of a mixed entry of the scaled
%                   Hessian when the steps are doubled, over its largest
%                   diagonal entry (H is symmetric by construction)
%     eigenvalues   the scaled Hessian's eigenvalues, ascending
%     nullDimension the directions dropped, and gaugeDimension the
%                   number built directly (3 + 3 + K(K-1)/2)
%     nullAngle     the largest principal angle (radians) between the
%                   dropped directions and the gauge's
%     gaugeCurvature  the largest curvature along the gauge's directions,
%                   over the largest eigenvalue (0 but for the error)
%     newtonGain    g' H+ g / 2, what a Newton step would still gain (nats)
%     gap           the smallest kept eigenvalue over the error level (the
%                   most negative eigenvalue's size or the gauge's
%                   curvature, the larger; the drop level is ten times it)
%     smallest      the smallest kept eigenvalue over the largest
%     parameters    the number of parameters
%     evaluations   modeSmoother calls

F = size(model.quaternions, 2);
P = size(model.basis, 2);
K = size(model.basis, 3) - 1;
if ndims(W) == 2 && size(W, 1) == 2 * F && F > 1
  W = permute(reshape(W, 2, F, P), [1, 3, 2]);
end
% Each frame's full rotation from its quaternion.
R0 = zeros(3, 3, F);
for f = 1:F
  q = model.quaternions(:, f) / norm(model.quaternions(:, f));
  w = q(1); x = q(2); y = q(3); z = q(4);
  R0(:, :, f) = [w^2 + x^2 - y^2 - z^2, 2 * (x * y - w * z), 2 * (x * z + w * y);
                 2 * (x * y + w * z), w^2 - x^2 + y^2 - z^2, 2 * (y * z - w * x);
                 2 * (x * z - w * y), 2 * (y * z + w * x), w^2 - x^2 - y^2 + z^2];
end
hasA = K > 0 && F > 1;
% The centred subspace of R^P, orthonormal columns.
[Qc, ~] = qr(eye(P) - ones(P) / P);
Qc = Qc(:, 1:P - 1);
rows0 = zeros(2 * F, 3);
rows0(1:F, :) = squeeze(R0(1, :, :))';
rows0(F + 1:2 * F, :) = squeeze(R0(2, :, :))';
s = struct('W', W, 'R0', R0, 'rows0', rows0, 'basis0', model.basis, 'Qc', Qc, 'P', P, 'F', F, 'K', K, ...
           'hasA', hasA, 't0', model.translations, 's20', model.noiseVariance, 'a0', model.temporalCoefficient);
nBasis = 3 * P + 3 * (P - 1) * K;
n = nBasis + 3 * F + 2 * F + 1 + hasA;
s.nBasis = nBasis;
s.QcT = Qc';
s.kind = [ones(3 * P, 1); 2 * ones(3 * (P - 1) * K, 1); 3 * ones(3 * F, 1); 4 * ones(2 * F, 1); 5; 6 * ones(hasA, 1)];
s.where = zeros(n, 3);
[c, column, k] = ndgrid(1:3, 1:P - 1, 2:K + 1);
s.where(3 * P + 1:nBasis, :) = [c(:), column(:), k(:)];
[c, f] = ndgrid(1:3, 1:F);
s.where(nBasis + (1:3 * F), 1:2) = [c(:), f(:)];
s.where(nBasis + 3 * F + (1:2 * F), 1) = (1:2 * F)';
% Every evaluation is at the fit plus a step in at most two parameters
% (theta holds the increments): ll(s, i, v) is log p at theta_i = v.

% First pass: diagonal curvatures with small steps in each parameter's units.
shapeSize = sqrt(mean(reshape(model.basis(:, :, 1), [], 1) .^ 2));
h0 = [1e-4 * shapeSize * ones(nBasis, 1); 1e-4 * ones(3 * F, 1); 1e-4 * shapeSize * ones(2 * F, 1); 1e-3; ...
      1e-3 * ones(hasA, 1)];
L0 = ll(s, [], []);
curvature = zeros(n, 1);
for i = 1:n
  curvature(i) = -(ll(s, i, h0(i)) - 2 * L0 + ll(s, i, -h0(i))) / h0(i) ^ 2;
end
evaluations = 1 + 2 * n;
if any(~(curvature > 0))
  error('laplaceShapeStd:notMaximum', 'laplaceShapeStd: a parameter''s curvature is not positive; the fit is no maximum.');
end
scale = 1 ./ sqrt(curvature);
step = 0.02;
h = step * scale;

% The Hessian of -log p in the scaled coordinates u = theta ./ scale. The
% stencil is symmetric in i and j (it is also the central difference of
% the central-difference gradient either way round), so H is symmetric by
% construction; what tells the steps are right is a second estimate of
% every fifth parameter's entries with steps twice as large.
values = zeros(n, 2);
for i = 1:n
  values(i, :) = [ll(s, i, -h(i)), ll(s, i, h(i))];
end
gradient = (values(:, 2) - values(:, 1)) / (2 * step);
Hs = diag(-(values(:, 2) - 2 * L0 + values(:, 1)) / step ^ 2);
for i = 1:n
  for j = i + 1:n
    Hs(i, j) = -(ll(s, [i, j], [h(i), h(j)]) - ll(s, [i, j], [h(i), -h(j)]) ...
                 - ll(s, [i, j], [-h(i), h(j)]) + ll(s, [i, j], [-h(i), -h(j)])) / (4 * step ^ 2);
    Hs(j, i) = Hs(i, j);
  end
end
evaluations = evaluations + 2 * n + 2 * n * (n - 1);
stepChange = 0;
sample = 1:5:n;
for i = sample
  for j = sample
    if j > i
      other = -(ll(s, [i, j], [2 * h(i), 2 * h(j)]) - ll(s, [i, j], [2 * h(i), -2 * h(j)]) ...
                - ll(s, [i, j], [-2 * h(i), 2 * h(j)]) + ll(s, [i, j], [-2 * h(i), -2 * h(j)])) / (16 * step ^ 2);
      evaluations = evaluations + 4;
    elseif j == i
      other = -(ll(s, i, 2 * h(i)) - 2 * L0 + ll(s, i, -2 * h(i))) / (4 * step ^ 2);
      evaluations = evaluations + 2;
    else
      continue;
    end
    stepChange = max(stepChange, abs(other - Hs(i, j)));
  end
end
stepChange = stepChange / max(abs(diag(Hs)));

% The gauge's directions built directly, in the scaled coordinates.
gauge = gaugeDirections(s, n);
gauge = gauge ./ repmat(scale, 1, size(gauge, 2));
gaugeDimension = rank(gauge, 1e-8 * norm(gauge));

[V, D] = eig((Hs + Hs') / 2);
[lambda, order] = sort(diag(D));
V = V(:, order);
% The null space: the eigenvalues below ten times the differences' error
% level, that level being the larger of the most negative eigenvalue's
% size and the largest curvature along the gauge's directions built
% directly (both 0 but for that error).
[Gu, ~] = qr(gauge, 0);
gaugeCurvature = max(abs(eig(Gu' * Hs * Gu)));
errorFloor = 10 * max(-min(lambda(1), 0), gaugeCurvature);
dropped = sum(lambda < errorFloor);
kept = dropped + 1:n;
nullAngle = subspace(V(:, 1:dropped), gauge);
Cs = V(:, kept) * diag(1 ./ lambda(kept)) * V(:, kept)';
% What a Newton step from the fit would still gain, in nats.
newtonGain = gradient' * Cs * gradient / 2;

% The mean shapes' Jacobian, 3PF x n, in the scaled coordinates.
J = zeros(3 * P * F, n);
for i = 1:n
  J(:, i) = (meanShapes(s, i, h(i)) - meanShapes(s, i, -h(i))) / (2 * step);
end
evaluations = evaluations + 2 * n;
[S0, Ezz, mu, L] = meanShapes(s, [], []);
evaluations = evaluations + 1;
% The global rotation and shift of all frames' shapes, projected out.
S3 = reshape(S0, 3, []);
G = zeros(3 * P * F, 6);
for c = 1:3
  direction = zeros(3, 1); direction(c) = 1;
  G(:, c) = reshape(cross(repmat(direction, 1, P * F), S3), [], 1);
  G(:, 3 + c) = repmat(direction, P * F, 1);
end
[Gq, ~] = qr(G, 0);
A = J - Gq * (Gq' * J);
covariance = zeros(3, 3, P, F);
sd = zeros(3, P, F);
coefficientSd = zeros(3, P, F);
for f = 1:F
  Cz = Ezz((f - 1) * K + (1:K), :) - mu(:, f) * mu(:, f)';
  for p = 1:P
    rows = 3 * (P * (f - 1) + p - 1) + (1:3);
    Vp = reshape(model.basis(:, p, 2:end), 3, K);
    Cc = Vp * Cz * Vp';
    coefficientSd(:, p, f) = sqrt(max(diag(Cc), 0));
    C = A(rows, :) * Cs * A(rows, :)' + Cc;
    covariance(:, :, p, f) = (C + C') / 2;
    sd(:, p, f) = sqrt(diag(covariance(:, :, p, f)));
  end
end

laplace.covariance = covariance;
laplace.std = sd;
laplace.coefficientStd = coefficientSd;
laplace.rotations = R0;
laplace.logLikelihood = L;
laplace.coefficients = mu;
laplace.gradient = gradient;
laplace.stepChange = stepChange;
laplace.eigenvalues = lambda;
laplace.nullDimension = dropped;
laplace.gaugeDimension = gaugeDimension;
laplace.nullAngle = nullAngle;
laplace.gaugeCurvature = gaugeCurvature / lambda(end);
laplace.newtonGain = newtonGain;
laplace.gap = lambda(dropped + 1) / (errorFloor / 10);
laplace.smallest = lambda(dropped + 1) / lambda(end);
laplace.parameters = n;
laplace.evaluations = evaluations;
end

function [basis, cameraRows, T, s2, a] = unpack(s, index, value)
% The model at the fit plus value(m) in parameter index(m) (kind 1: a
% basis entry, 2: a mode's centred coordinate, 3: a rotation vector's
% component, 4: a translation, 5: log s2, 6: atanh(a); where and which
% from the tables).
basis = s.basis0; cameraRows = s.rows0; T = s.t0; s2 = s.s20; a = s.a0;
turn = zeros(3, 2);
turnFrame = [0, 0];
for m = 1:numel(index)
  i = index(m); v = value(m);
  switch s.kind(i)
    case 1
      basis(i) = basis(i) + v;
    case 2
      c = s.where(i, 1); k = s.where(i, 3);
      basis(c, :, k) = basis(c, :, k) + v * s.QcT(s.where(i, 2), :);
    case 3
      f = s.where(i, 2);
      slot = 1 + (turnFrame(1) ~= 0 && turnFrame(1) ~= f);
      turnFrame(slot) = f;
      turn(s.where(i, 1), slot) = turn(s.where(i, 1), slot) + v;
    case 4
      T(s.where(i, 1)) = T(s.where(i, 1)) + v;
    case 5
      s2 = s.s20 * exp(v);
    otherwise
      a = tanh(atanh(s.a0) + v);
  end
end
for slot = 1:2
  f = turnFrame(slot);
  if f > 0
    w = turn(:, slot);
    angle = norm(w);
    X = [0, -w(3), w(2); w(3), 0, -w(1); -w(2), w(1), 0];
    R = (eye(3) + sin(angle) / angle * X + (1 - cos(angle)) / angle ^ 2 * (X * X)) * s.R0(:, :, f);
    cameraRows([f, s.F + f], :) = R(1:2, :);
  end
end
end

function L = ll(s, index, value)
[basis, cameraRows, T, s2, a] = unpack(s, index, value);
[~, ~, ~, ~, ~, L] = modeSmoother(s.W, cameraRows, basis, s2, T, a);
end

function [S, Ezz, mu, L] = meanShapes(s, index, value)
% The model-frame posterior mean shapes, 3PF x 1 (point p of frame f in
% rows 3(P(f-1) + p - 1) + 1:3).
[basis, cameraRows, T, s2, a] = unpack(s, index, value);
[mu, Ezz, ~, ~, ~, L] = modeSmoother(s.W, cameraRows, basis, s2, T, a);
S = reshape(basis, 3 * s.P, s.K + 1) * [ones(1, s.F); mu];
S = S(:);
end

function G = gaugeDirections(s, n)
% The directions that leave the log-likelihood unchanged, in theta: a
% rotation of the basis against all cameras (d basis = [e]x basis,
% w_f = -R_f e), a shift of the mean shape against the translations
% (d H0 = c, d t_f = -R_f(1:2, :) c), and for K >= 2 the modes' mixing by
% an antisymmetric matrix (the prior on the coefficients is isotropic).
P = s.P; F = s.F; K = s.K;
basis = s.basis0;
offsetW = s.nBasis;
offsetT = offsetW + 3 * F;
G = zeros(n, 6);
for c = 1:3
  e = zeros(3, 1); e(c) = 1;
  X = [0, -e(3), e(2); e(3), 0, -e(1); -e(2), e(1), 0];
  g = zeros(n, 1);
  g(1:3 * P) = reshape(X * basis(:, :, 1), [], 1);
  for k = 1:K
    g(3 * P + (k - 1) * 3 * (P - 1) + (1:3 * (P - 1))) = reshape(X * basis(:, :, k + 1) * s.Qc, [], 1);
  end
  for f = 1:F
    g(offsetW + 3 * (f - 1) + (1:3)) = -s.R0(:, :, f) * e;
  end
  G(:, c) = g;
  g = zeros(n, 1);
  g(1:3 * P) = repmat(e, P, 1);
  for f = 1:F
    g(offsetT + 2 * (f - 1) + (1:2)) = -s.R0(1:2, :, f) * e;
  end
  G(:, 3 + c) = g;
end
for k = 1:K
  for j = k + 1:K
    g = zeros(n, 1);
    g(3 * P + (k - 1) * 3 * (P - 1) + (1:3 * (P - 1))) = reshape(basis(:, :, j + 1) * s.Qc, [], 1);
    g(3 * P + (j - 1) * 3 * (P - 1) + (1:3 * (P - 1))) = -reshape(basis(:, :, k + 1) * s.Qc, [], 1);
    G(:, end + 1) = g; %#ok<AGROW>
  end
end
end
