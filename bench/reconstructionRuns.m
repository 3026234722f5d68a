% reconstructionRuns: runs the reconstructShape that is on the path on the
% benchmark's sequences at several mode counts and saves what each run
% returned, so that another process (with another toolbox on its path) can
% score it. Part of reconstructionBench; bench/compareReconstructions.sh runs
% it once per toolbox, each in its own octave-cli process, since two
% toolboxes define functions of the same names.
%
% Set before running:
%   runsFile     the .mat file to write (required)
%   sequences    cell of names (default: drink, pickup, drinkStatic,
%                pickupStatic; see benchSequence)
%   modeCounts   the Ks (default [0, 3, 5, 8])
%   dataFolder   the folder of drink.mat and pickup.mat (default data/)
%   runOptions   cell of name-value options for every call (default {})
%
% runsFile holds `runs`, a struct array with one element per (sequence, K):
% sequence, K, shapes (3 x P x F), quaternions (4 x F; empty when the
% toolbox gave none), iterations, converged, seconds (wall clock of the
% call), message (empty, or the error the call raised; then the shapes are
% empty), and `toolbox`, the folder reconstructShape came from.

if ~exist('runsFile', 'var')
  error('reconstructionRuns: set runsFile, the .mat file to write.');
end
if ~exist('sequences', 'var')
  sequences = {'drink', 'pickup', 'drinkStatic', 'pickupStatic'};
end
if ~exist('modeCounts', 'var')
  modeCounts = [0, 3, 5, 8];
end
if ~exist('runOptions', 'var')
  runOptions = {};
end
benchFolder = fileparts(mfilename('fullpath'));
if ~exist('dataFolder', 'var')
  dataFolder = fullfile(benchFolder, '..', 'data');
end
addpath(benchFolder);
toolbox = fileparts(which('reconstructShape'));

warningState = warning('off', 'reconstructShape:notConverged');
runs = struct('sequence', {}, 'K', {}, 'shapes', {}, 'quaternions', {}, 'iterations', {}, ...
              'converged', {}, 'seconds', {}, 'message', {});
for s = 1:numel(sequences)
  [W, S] = benchSequence(sequences{s}, dataFolder);
  for K = modeCounts
    entry = struct('sequence', sequences{s}, 'K', K, 'shapes', [], 'quaternions', [], ...
                 'iterations', NaN, 'converged', false, 'seconds', NaN, 'message', '');
    try
      started = tic;
      [shapes, info] = reconstructShape(W, K, 'Display', 'off', runOptions{:});
      entry.seconds = toc(started);
      entry.shapes = shapes;
      if isfield(info, 'quaternions')
        entry.quaternions = info.quaternions;
      end
      entry.iterations = info.iterations;
      entry.converged = logical(info.converged);
    catch failure
      entry.message = sprintf('%s: %s', failure.identifier, failure.message);
    end
    runs(end + 1) = entry; %#ok<SAGROW>
    fprintf('reconstructionRuns: %s K = %d: %d iterations, %.1f s%s\n', entry.sequence, K, ...
            entry.iterations, entry.seconds, entry.message);
  end
end
warning(warningState);
save(runsFile, 'runs', 'toolbox', '-v7');
