% amplifiedSpread: how sure reconstructShape says it is (INFO.shapeStd and
% INFO.frameDepthStd) against the spread of its reconstructions over draws
% of the noise, on the motion-capture bodies made harder
% (amplifiedSequence: the same shapes and cameras, other noise each draw).
% Each draw's shapes are taken in the model's frame ('ObjectFrame',
% 'model') and turned onto the true shapes by one rotation of the whole
% sequence (a reflection allowed); the observed deviation is the RMS over
% points, frames and coordinates of their spread about the draws' mean.
% It prints, per setting, the RMS reported deviation over the observed one,
% the same for each frame's depth (along the true camera's viewing
% direction, relative to the true shape's size per coordinate), and the
% draws' median e3D. Ratios within [0.5, 2] mean that the reported
% deviation is right within a factor 2.
%
% Set before running (defaults):
%   settings   rows {name, amplify, turnScale, K} ({'pickup', 2, 1, 5})
%   draws      noise draws per setting (8)
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; amplifiedSpread"

if ~exist('settings', 'var'), settings = {'pickup', 2, 1, 5}; end
if ~exist('draws', 'var'), draws = 8; end

benchFolder = fileparts(mfilename('fullpath'));
dataFolder = fullfile(benchFolder, '..', 'data');
fprintf('%-7s %4s %5s %2s | %9s %9s | %8s\n', 'body', 'amp', 'turn', 'K', 'std ratio', 'depth', 'e3D');
for c = 1:size(settings, 1)
  [name, amplify, turnScale, K] = settings{c, :};
  [~, S, R] = amplifiedSequence(name, dataFolder, amplify, turnScale, 0);
  F = size(S, 1) / 3;
  P = size(S, 2);
  truthShapes = permute(reshape(S, 3, F, P), [1, 3, 2]);
  truth = reshape(truthShapes - repmat(mean(truthShapes, 2), [1, P, 1]), 3, []);
  aligned = zeros(3, P * F, draws);
  reported = zeros(draws, 1);
  reportedDepth = zeros(draws, 1);
  errors = zeros(draws, 1);
  for i = 1:draws
    W = amplifiedSequence(name, dataFolder, amplify, turnScale, 1e-3, 1000 + i);
    [shapes, info] = timedReconstruction(W, K, {'ObjectFrame', 'model'});
    errors(i) = reconstructionError(shapes, truthShapes);
    A = reshape(shapes - repmat(mean(shapes, 2), [1, P, 1]), 3, []);
    [U, ~, V] = svd(truth * A');
    aligned(:, :, i) = U * V' * A;
    reported(i) = mean(info.shapeStd(:) .^ 2);
    reportedDepth(i) = mean(info.frameDepthStd .^ 2);
  end
  spread = aligned - repmat(mean(aligned, 3), [1, 1, draws]);
  observed = sum(spread(:) .^ 2) / (numel(truth) * (draws - 1));
  depthSpread = zeros(F, 1);
  for f = 1:F
    columns = (f - 1) * P + (1:P);
    along = reshape(R(3, :, f) * reshape(spread(:, columns, :), 3, []), P, draws);
    depthSpread(f) = sum(along(:) .^ 2) / (P * (draws - 1)) / mean(mean(truth(:, columns) .^ 2));
  end
  fprintf('%-7s %4.1f %5.3f %2d | %9.3f %9.3f | %8.4f\n', name, amplify, turnScale, K, ...
          sqrt(mean(reported) / observed), sqrt(mean(reportedDepth) / mean(depthSpread)), median(errors));
end
