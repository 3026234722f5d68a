% reconstructSheet: recover a synthetic deforming sheet and the camera motion
% from noisy 2-D tracks alone, with reconstructShape, and check that the fit
% reaches the noise level.
%
% A sheet of 56 points above a rigid block of 24 bends and ripples over 200
% frames while an orthographic camera swings around it; every image
% coordinate carries Gaussian noise of 1 pixel (fixed seed, so runs repeat;
% see makeDeformingSheet).  The true shapes are known, so the script
%   1. calls reconstructShape(W, 3, 'Display', 'iter') on the tracks, with an
%      OutputFcn that records after every iteration the reprojection RMS and
%      the 3-D error (after one best rigid alignment of the whole sequence
%      to the truth, a reflection allowed, relative to the true shape's size);
%   2. prints the final figures: RMS against the noise, the 3-D error and
%      e3D (reconstructionError), the iterations and the time.
% It ends with an error (a non-zero exit status under octave-cli) when the
% final reprojection RMS is not within a factor 1.5 of the added noise.
% Where a plotting back end works it writes a PNG of the error curves and of
% true against reconstructed points in a few frames; set pngFile before
% running the script to choose the file (default: reconstructSheet.png in
% tempdir).
%
% Run it with the toolbox on the path:
%   addpath('/path/to/toolbox'); reconstructSheet
% The larger example on real motion capture is reconstructMocap.
%
% See also reconstructShape, reconstructionError.

frames = 200;          % F: frames of the sequence
noisePixels = 1.0;     % standard deviation of the image noise, in pixels
seed = 42;             % seed of the noise
K = 3;                 % deformation modes fitted (the sheet has 3)

[tracks, truth] = makeDeformingSheet(frames, noisePixels, seed);
[~, P, F] = size(tracks);
fprintf('reconstructSheet: %d points, %d frames, %d modes, image noise %.2f pixels (seed %d)\n', ...
        P, F, K, noisePixels, seed);

% Per iteration: [RMS in pixels, 3-D error, seconds spent measuring it].
sheetLog = containers.Map('KeyType', 'double', 'ValueType', 'any');
measure = @(shapes, state) recordIteration(sheetLog, state.iteration, [], ...
    @(X) [state.rms, alignmentError(X, truth.shapes)], shapes);
% MaxIterations bounds the paths: the stepwise one (one mode at a time)
% crawls on this sheet for tens of thousands of iterations at two modes;
% the direct one converges at the noise level in about 120 and is the one
% kept.
[shapes, info] = reconstructShape(tracks, K, 'Display', 'iter', 'MaxIterations', 2000, 'OutputFcn', measure);
history = cell2mat(values(sheetLog)');

rms = info.history(end, 1);
[shapeError, aligned] = alignmentError(shapes, truth.shapes);
fprintf('final: reprojection RMS %.4f pixels for image noise %.2f pixels (ratio %.3f)\n', ...
        rms, noisePixels, rms / noisePixels);
fprintf('final: 3-D error %.2f %% of the shape''s size, e3D %.4f; noise estimate %.4f pixels; %d iterations, %.1f s\n', ...
        100 * shapeError, reconstructionError(shapes, truth.shapes), sqrt(info.noiseVariance), ...
        info.iterations, info.timing.total - sum(history(:, 3)));

% Figure: error curves and true against reconstructed points in four frames.
if ~exist('pngFile', 'var')
  pngFile = fullfile(tempdir(), 'reconstructSheet.png');
end
[written, why] = plotReconstruction(pngFile, history(:, 1:2), noisePixels, truth.shapes, aligned);
if written
  fprintf('figure written to %s\n', pngFile);
else
  fprintf('no figure written: %s\n', why);
end

converged = rms < 1.5 * noisePixels && rms > noisePixels / 1.5;
if ~converged
  error('reconstructSheet:notConverged', ...
        'the reconstruction did not converge: reprojection RMS %.4f pixels is not within 1.5x of the noise (%.2f pixels)', ...
        rms, noisePixels);
end
sheetError = reconstructionError(shapes, truth.shapes);
if ~(sheetError < 0.05)
  error('reconstructSheet:inaccurate', 'the reconstructed sheet is off: e3D %.4f is above 0.05', sheetError);
end
fprintf('converged: the reprojection RMS is at the noise level, e3D %.4f\n', sheetError);
