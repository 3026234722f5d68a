% missingDataBench: how reconstructShape's 3-D error on the two
% motion-capture sequences in data/ holds up when points are missing, and
% whether it depends on where each frame sits in the image.
%
% On each sequence at K modes (default 5), with reconstructShape's defaults
% (Display 'off'):
%   (a) the complete tracks;
%   (b) 30 % of the (point, frame) entries set to NaN, chosen at random;
%   (c) every point missing for one contiguous run of 20 % of the frames,
%       starting at a random frame of its own (the run fits in the
%       sequence);
%   (t) the complete tracks with a random 2-D translation added to every
%       frame (all points of a frame moved alike).
% It prints e3D (reconstructionError against the true shapes) of each, with
% iterations and seconds, the ratios (b)/(a) (target <= 1.5) and (c)/(a)
% (target <= 2), and for (t) the relative change of e3D against (a) (target
% < 1e-6) and the largest difference between the shapes of (t) and (a),
% relative to the largest coordinate of (a); the same difference for the
% start alone (MaxIterations 0).  A second call on the complete
% tracks, (a'), checks that identical calls give identical results:
% nothing in reconstructShape is random, so the two should agree bit for
% bit.
%
% The random choices come from a small generator of its own (Park and
% Miller's minimal standard, seed below), so the masks and translations are
% the same in Octave and MATLAB and the host's generators are not touched.
% To run a subset set `sequences` (default {'drink', 'pickup'}) or `modes`
% before running.  The results stay in the variable `results`.
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; missingDataBench"

if ~exist('sequences', 'var')
  sequences = {'drink', 'pickup'};
end
if exist('modes', 'var')
  K = modes;
else
  K = 5;
end
seed = 20240607;
missingFraction = 0.3;
occludedFraction = 0.2;
benchFolder = fileparts(mfilename('fullpath'));
dataFolder = fullfile(benchFolder, '..', 'data');
metText = {'MISSED', 'met'};

warningState = warning('off', 'reconstructShape:notConverged');
fprintf('missingDataBench: %s, Octave %s; K = %d, seed %d\n', datestr(now()), version(), K, seed);
results = struct('name', {}, 'e3d', {}, 'iterations', {}, 'converged', {}, 'seconds', {}, ...
                 'translationChange', {}, 'shapeDifference', {}, 'startDifference', {}, 'repeatChange', {});
for s = 1:numel(sequences)
  name = sequences{s};
  loaded = load(fullfile(dataFolder, [name, '.mat']));
  F = size(loaded.W, 1) / 2;
  P = size(loaded.W, 2);
  W = permute(reshape(loaded.W, 2, F, P), [1, 3, 2]);   % 2 x P x F

  % One stream of uniform numbers in (0, 1) for every random choice.
  count = P * F + P + 2 * F;
  stream = zeros(1, count);
  state = seed;
  for i = 1:count
    state = mod(16807 * state, 2147483647);
    stream(i) = state / 2147483647;
  end
  entryDraws = stream(1:P * F);
  startDraws = stream(P * F + (1:P));
  shiftDraws = stream(P * F + P + (1:2 * F));

  % (b) exactly round(30 %) of the entries, those with the smallest draws.
  [~, byDraw] = sort(entryDraws);
  randomMask = false(P, F);
  randomMask(byDraw(1:round(missingFraction * P * F))) = true;
  % (c) one run of round(20 %) frames per point.
  runLength = round(occludedFraction * F);
  occludedMask = false(P, F);
  for p = 1:P
    first = 1 + floor(startDraws(p) * (F - runLength + 1));
    occludedMask(p, first:first + runLength - 1) = true;
  end
  % (t) translations up to twice the tracks' largest coordinate.
  shifts = 2 * max(abs(W(:))) * (2 * reshape(shiftDraws, 2, F) - 1);

  randomTracks = reshape(W, 2, P * F);
  randomTracks(:, randomMask(:)) = NaN;
  occludedTracks = reshape(W, 2, P * F);
  occludedTracks(:, occludedMask(:)) = NaN;
  cases = {'a', W; 'a''', W; 'b', reshape(randomTracks, 2, P, F); ...
           'c', reshape(occludedTracks, 2, P, F); 't', W + repmat(reshape(shifts, 2, 1, F), [1, P, 1])};
  e3d = zeros(1, size(cases, 1));
  iterations = zeros(1, size(cases, 1));
  converged = false(1, size(cases, 1));
  seconds = zeros(1, size(cases, 1));
  shapes = cell(1, size(cases, 1));
  for c = 1:size(cases, 1)
    [shapes{c}, info] = reconstructShape(cases{c, 2}, K, 'Display', 'off');
    e3d(c) = reconstructionError(shapes{c}, loaded.S);
    iterations(c) = info.iterations;
    converged(c) = info.converged;
    seconds(c) = info.timing.total;
  end
  % The start alone (no iteration): complete against translated tracks.
  startShapes = reconstructShape(W, K, 'Display', 'off', 'MaxIterations', 0);
  startShifted = reconstructShape(cases{5, 2}, K, 'Display', 'off', 'MaxIterations', 0);
  startDifference = max(abs(startShifted(:) - startShapes(:))) / max(abs(startShapes(:)));
  translationChange = abs(e3d(5) - e3d(1)) / e3d(1);
  repeatChange = abs(e3d(2) - e3d(1)) / e3d(1);
  largest = max(abs(shapes{1}(:)));
  shapeDifference = max(abs(shapes{5}(:) - shapes{1}(:))) / largest;
  repeatDifference = max(abs(shapes{2}(:) - shapes{1}(:))) / largest;
  results(end + 1) = struct('name', name, 'e3d', e3d, 'iterations', iterations, ...
                            'converged', converged, 'seconds', seconds, ...
                            'translationChange', translationChange, ...
                            'shapeDifference', shapeDifference, 'startDifference', startDifference, ...
                            'repeatChange', repeatChange); %#ok<SAGROW>

  fprintf('\n%s: F = %d, P = %d, K = %d\n', name, F, P, K);
  fprintf('  %-44s %9s %9s %5s %5s %8s\n', 'case', 'missing', 'e3D', 'iter', 'conv', 'seconds');
  labels = {'(a)  complete', '(a'') complete, called again', ...
            sprintf('(b)  %.0f %% of entries missing at random', 100 * missingFraction), ...
            sprintf('(c)  every point occluded for %d frames', runLength), ...
            '(t)  complete, every frame translated'};
  missingCounts = [0, 0, nnz(randomMask), nnz(occludedMask), 0];
  yesNo = {'no', 'yes'};
  for c = 1:size(cases, 1)
    fprintf('  %-44s %8.1f%% %9.4f %5d %5s %8.1f\n', labels{c}, 100 * missingCounts(c) / (P * F), ...
            e3d(c), iterations(c), yesNo{converged(c) + 1}, seconds(c));
  end
  fprintf('  (b)/(a) = %.3f, target <= 1.5: %s\n', e3d(3) / e3d(1), metText{(e3d(3) / e3d(1) <= 1.5) + 1});
  fprintf('  (c)/(a) = %.3f, target <= 2: %s\n', e3d(4) / e3d(1), metText{(e3d(4) / e3d(1) <= 2) + 1});
  fprintf('  translation: relative change of e3D %.3g, target < 1e-6: %s; largest shape difference %.3g of the largest coordinate\n', ...
          translationChange, metText{(translationChange < 1e-6) + 1}, shapeDifference);
  fprintf('  translation, the start alone (MaxIterations 0): largest shape difference %.3g of the largest coordinate\n', ...
          startDifference);
  fprintf('  the same call twice: identical bits: %s; largest shape difference %.3g of the largest coordinate\n', ...
          yesNo{isequal(shapes{2}, shapes{1}) + 1}, repeatDifference);
end
warning(warningState);
