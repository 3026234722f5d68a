function [shapes, info] = rigidStartScheme(W, K, maxIterations, tolerance)
% [shapes, info] = rigidStartScheme(W, K, maxIterations, tolerance): the
% alternating scheme of the sheet example (examples/reconstructSheet.m) as a
% function, so that reconstructShape can be measured against it on the same
% tracks.  It needs the example's helpers (examples/ on the path) and the
% modules (the built toolbox on the path).
%
% W is 2 x P x F or 2F x P (frame f in rows 2f-1 and 2f), complete (no NaN).
% K is the number of modes; maxIterations and tolerance default to the
% example's 100 and 1e-4.  The scheme:
%   1. centres every frame and scales the tracks so that a frame has unit
%      norm on average;
%   2. starts from a rigid factorization (rotations and a mean shape); the
%      modes start as the principal directions of the residual that the
%      rigid model leaves, back-projected to 3-D;
%   3. repeats: coefficient posterior (modeCoefficientPosterior), basisSolve,
%      noise variance (expectedSquaredResidual), each frame's expected
%      shape, rotationSweep, the camera rows and the reprojection RMS; it
%      stops when the RMS changes by less than tolerance * RMS.
%
% shapes is 3 x P x F, frame f's expected shape in W's units (centred).
% info has fields
%   iterations  iterations run
%   converged   true when the tolerance was met within maxIterations
%   rms         the final reprojection RMS, in W's units
%   seconds     wall-clock seconds of the whole call, start included
%   start       seconds of steps 1 and 2
%   history     one row per iteration: [RMS in W's units, seconds]
%   timing      seconds summed over the iterations, per phase: posterior,
%               basisSolve, residual (the noise variance), shapes (each
%               frame's expected shape), rotationSweep, cameraRows (the
%               camera rows and the reprojection residual), total (all
%               iterations)

  if nargin < 3 || isempty(maxIterations)
    maxIterations = 100;
  end
  if nargin < 4 || isempty(tolerance)
    tolerance = 1e-4;
  end
  if ndims(W) ~= 3
    F = size(W, 1) / 2;
    P = size(W, 2);
    W = permute(reshape(W, 2, F, P), [1, 3, 2]);
  end
  [~, P, F] = size(W);
  started = tic;

  % Centre each frame and scale the tracks so that one frame has unit norm.
  centred = W - repmat(mean(W, 2), [1, P, 1]);
  scale = sqrt(sum(centred(:) .^ 2) / F);
  W = centred / scale;
  u = reshape(W(1, :, :), P, F)';    % F x P, first image coordinates
  v = reshape(W(2, :, :), P, F)';    % F x P, second image coordinates

  % Rigid start: rotations and a mean shape, then modes from the residual.
  [Q, meanShape] = rigidFactorization(W);
  cameraRows = zeros(2 * F, 3);
  for f = 1:F
    R = rotationFromQuaternion(Q(:, f));
    cameraRows([f, F + f], :) = R(1:2, :);
  end
  residuals = zeros(F, 3 * P);     % row f: frame f's residual, back-projected to 3-D
  for f = 1:F
    R = cameraRows([f, F + f], :);
    residuals(f, :) = reshape(R' * (W(:, :, f) - R * meanShape), 1, 3 * P);
  end
  [~, D, V] = svd(residuals, 'econ');
  basis = zeros(3, P, K + 1);
  basis(:, :, 1) = meanShape;
  for k = 1:K
    basis(:, :, k + 1) = reshape(V(:, k) * D(k, k) / sqrt(F), 3, P);
  end
  noiseVariance = sum(residuals(:) .^ 2) / (2 * P * F);
  startSeconds = toc(started);

  timing = struct('posterior', 0, 'basisSolve', 0, 'residual', 0, 'shapes', 0, ...
                  'rotationSweep', 0, 'cameraRows', 0, 'total', 0);
  history = zeros(0, 2);
  converged = false;
  previousRms = Inf;
  shapes = repmat(basis(:, :, 1), [1, 1, F]);
  rms = NaN;
  iteration = 0;
  while iteration < maxIterations
    iteration = iteration + 1;
    iterationStart = tic;

    % Posterior of the mode coefficients, then the basis and the noise level.
    clock = tic;
    [coeffMeans, coeffMoments] = modeCoefficientPosterior(W, cameraRows, basis, noiseVariance);
    timing.posterior = timing.posterior + toc(clock);
    clock = tic;
    h = basisSolve(u, v, coeffMeans, coeffMoments, cameraRows);
    timing.basisSolve = timing.basisSolve + toc(clock);
    basis = reshape(h, 3, P, K + 1);
    clock = tic;
    noiseVariance = expectedSquaredResidual(W, cameraRows, basis, coeffMeans, coeffMoments) / (2 * P * F);
    timing.residual = timing.residual + toc(clock);

    % Rotations for the expected shape of every frame.
    clock = tic;
    shapes = repmat(basis(:, :, 1), [1, 1, F]);
    for k = 1:K
      shapes = shapes + basis(:, :, k + 1) .* repmat(reshape(coeffMeans(k, :), 1, 1, F), [3, P, 1]);
    end
    timing.shapes = timing.shapes + toc(clock);
    clock = tic;
    Q = rotationSweep(W, shapes, Q);
    timing.rotationSweep = timing.rotationSweep + toc(clock);
    clock = tic;
    residual = 0;
    for f = 1:F
      R = rotationFromQuaternion(Q(:, f));
      cameraRows([f, F + f], :) = R(1:2, :);
      residual = residual + sum(sum((W(:, :, f) - R(1:2, :) * shapes(:, :, f)) .^ 2));
    end
    timing.cameraRows = timing.cameraRows + toc(clock);

    rms = sqrt(residual / (2 * P * F)) * scale;
    elapsed = toc(iterationStart);
    timing.total = timing.total + elapsed;
    history(end + 1, :) = [rms, elapsed]; %#ok<AGROW>
    if abs(previousRms - rms) < tolerance * rms
      converged = true;
      break;
    end
    previousRms = rms;
  end

  shapes = scale * shapes;
  info = struct('iterations', iteration, 'converged', converged, 'rms', rms, ...
                'seconds', toc(started), 'start', startSeconds, 'history', history, ...
                'timing', timing);
end
