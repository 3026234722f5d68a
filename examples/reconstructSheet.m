% reconstructShape: recover a deforming 3-D shape and the camera motion from
% tracked 2-D points alone, with rotationSweep and basisSolve.
%
% A synthetic sheet of 56 points above a rigid block of 24 bends and ripples
% over 200 frames while an orthographic camera swings around it; every image
% coordinate carries Gaussian noise of 1 pixel (fixed seed, so runs repeat).
% From the tracks alone the script
%   1. centres every frame (the camera model has no translation) and scales
%      the tracks to about unit size (rotationSweep's descent starts with a
%      step of 1.0, which suits shapes of unit size, not of pixels);
%   2. starts from a rigid factorization: one rotation per frame and one mean
%      shape; the K deformation modes start as the principal directions of
%      what the rigid model leaves unexplained, back-projected to 3-D;
%   3. alternates, until the fit stops improving:
%        - the posterior of every frame's K mode coefficients under a N(0, I)
%          prior (mean and second moment),
%        - basisSolve for the mean shape and the K modes,
%        - the noise variance that fits the new basis,
%        - rotationSweep for the rotations, given each frame's shape
%          H0 + sum_k E[z_k] Hk;
%   4. prints one line per iteration: the reprojection RMS in pixels, the 3-D
%      error (after the best rigid alignment to the truth, relative to the
%      size of the true shape) and the seconds taken; then the final figures.
% It ends with an error (a non-zero exit status under octave-cli) when the
% final reprojection RMS is not within a factor 1.5 of the added noise.
% Where a plotting back end works it writes a PNG of the error curves and of
% true against reconstructed points in a few frames; set pngFile before
% running the script to choose the file (default: reconstructShape.png in
% tempdir).
%
% Run it with the toolbox on the path:
%   addpath('/path/to/toolbox'); reconstructShape
% or, from the project's root, ./run example.
%
% See also rotationSweep, basisSolve.

frames = 200;          % F: frames of the sequence
noisePixels = 1.0;     % standard deviation of the image noise, in pixels
seed = 42;             % seed of the noise
K = 3;                 % deformation modes fitted
maxIterations = 40;
tolerance = 1e-4;      % stop when the RMS changes by less than this fraction

started = tic;
[tracks, truth] = makeDeformingSheet(frames, noisePixels, seed);
[~, P, F] = size(tracks);
fprintf('reconstructShape: %d points, %d frames, %d modes, image noise %.2f pixels (seed %d)\n', ...
        P, F, K, noisePixels, seed);

% Centre each frame and scale the tracks so that one frame has unit norm.
centred = tracks - repmat(mean(tracks, 2), [1, P, 1]);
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
rigidError = alignmentError(scale * repmat(meanShape, [1, 1, F]), truth.shapes);
rigidRms = sqrt(noiseVariance) * scale;
fprintf('rigid start: reprojection RMS %.4f pixels, 3-D error %.2f %%\n', rigidRms, 100 * rigidError);
fprintf('iteration  RMS (pixels)  3-D error  seconds\n');

history = [rigidRms, rigidError];   % row 1: the rigid start
previousRms = Inf;
for iteration = 1:maxIterations
  iterationStart = tic;

  % Posterior of the mode coefficients, then the basis and the noise level.
  [coeffMeans, coeffMoments] = modeCoefficientPosterior(W, cameraRows, basis, noiseVariance);
  h = basisSolve(u, v, coeffMeans, coeffMoments, cameraRows);
  basis = reshape(h, 3, P, K + 1);
  noiseVariance = expectedSquaredResidual(W, cameraRows, basis, coeffMeans, coeffMoments) / (2 * P * F);

  % Rotations for the expected shape of every frame.
  shapes = repmat(basis(:, :, 1), [1, 1, F]);
  for k = 1:K
    shapes = shapes + basis(:, :, k + 1) .* repmat(reshape(coeffMeans(k, :), 1, 1, F), [3, P, 1]);
  end
  Q = rotationSweep(W, shapes, Q);
  residual = 0;
  for f = 1:F
    R = rotationFromQuaternion(Q(:, f));
    cameraRows([f, F + f], :) = R(1:2, :);
    residual = residual + sum(sum((W(:, :, f) - R(1:2, :) * shapes(:, :, f)) .^ 2));
  end

  rms = sqrt(residual / (2 * P * F)) * scale;
  shapeError = alignmentError(scale * shapes, truth.shapes);
  history(end + 1, :) = [rms, shapeError];
  fprintf('%9d  %12.4f  %7.2f %%  %7.3f\n', iteration, rms, 100 * shapeError, toc(iterationStart));
  if abs(previousRms - rms) < tolerance * rms
    break;
  end
  previousRms = rms;
end

elapsed = toc(started);
[shapeError, aligned] = alignmentError(scale * shapes, truth.shapes);
fprintf('final: reprojection RMS %.4f pixels for image noise %.2f pixels (ratio %.3f)\n', ...
        rms, noisePixels, rms / noisePixels);
fprintf('final: 3-D error %.2f %% of the shape''s size; noise estimate %.4f pixels; %d iterations, %.1f s\n', ...
        100 * shapeError, sqrt(noiseVariance) * scale, iteration, elapsed);

% Figure: error curves and true against reconstructed points in four frames.
if ~exist('pngFile', 'var')
  pngFile = fullfile(tempdir(), 'reconstructShape.png');
end
[written, why] = plotReconstruction(pngFile, history, noisePixels, truth.shapes, aligned);
if written
  fprintf('figure written to %s\n', pngFile);
else
  fprintf('no figure written: %s\n', why);
end

converged = rms < 1.5 * noisePixels && rms > noisePixels / 1.5;
if ~converged
  error('reconstructShape:notConverged', ...
        'the reconstruction did not converge: reprojection RMS %.4f pixels is not within 1.5x of the noise (%.2f pixels)', ...
        rms, noisePixels);
end
fprintf('converged: the reprojection RMS is at the noise level\n');
