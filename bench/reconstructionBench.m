% reconstructionBench: reconstructShape against the rigid-start scheme of the
% sheet example (rigidStartScheme) on the two motion-capture sequences in
% data/, at several mode counts, in one run.
%
% For every sequence and K it runs reconstructShape with its defaults
% (Display 'off') and rigidStartScheme with the example's limits (100
% iterations, tolerance 1e-4), and prints for each the 3-D error e3D
% (reconstructionError against the true shapes), the final reprojection RMS
% in the tracks' units, the iterations, whether the run converged, and the
% seconds of the whole call.  Then it states the targets:
%   - drink:  e3D <= 0.025 at the best K in 2..8;
%   - pickup: e3D <= 0.06 at the best K in 2..8;
%   - every K in 2..8 no worse than the K = 0 (rigid) reconstruction;
%   - every run of reconstructShape converged within its default
%     MaxIterations.
% The runs are single calls (each takes seconds to minutes), timed on a
% machine that may be shared, so the seconds can vary by some tens of
% percent.  The whole benchmark takes several minutes; to run a subset, set
% the variables before running, e.g.
%   sequences = {'pickup'}; modeCounts = [0, 5]; reconstructionBench
% and set dataFolder to read the sequences from another folder of the same
% format (default: the project's data/).
% The results stay in the variable `results` (one row per run).
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; reconstructionBench"

if ~exist('sequences', 'var')
  sequences = {'drink', 'pickup'};
end
if ~exist('modeCounts', 'var')
  modeCounts = [0, 2:8];
end
benchFolder = fileparts(mfilename('fullpath'));
if ~exist('dataFolder', 'var')
  dataFolder = fullfile(benchFolder, '..', 'data');
end
addpath(fullfile(benchFolder, '..', 'examples'));     % the rigid-start scheme's helpers
targets = struct('drink', 0.025, 'pickup', 0.06);     % e3D at the best K

warningState = warning('off', 'reconstructShape:notConverged');
fprintf('reconstructionBench: %s, Octave %s\n', datestr(now()), version());
fprintf('reconstructShape (defaults) against the rigid-start scheme (100 iterations, tolerance 1e-4)\n');
yesNo = {'no', 'yes'};
metText = {'MISSED', 'met'};
fprintf('%-10s | %-40s | %-40s\n', '', 'reconstructShape', 'rigid-start scheme');
fprintf('%-7s %2s | %8s %10s %5s %4s %8s | %8s %10s %5s %4s %8s\n', ...
        'data', 'K', 'e3D', 'RMS', 'iter', 'conv', 'seconds', 'e3D', 'RMS', 'iter', 'conv', 'seconds');
% results: one row per run, [sequence index, K, then for each method e3D,
% RMS, iterations, converged, seconds].
results = zeros(0, 12);
for s = 1:numel(sequences)
  name = sequences{s};
  loaded = load(fullfile(dataFolder, [name, '.mat']));
  for K = modeCounts
    [shapes, info] = reconstructShape(loaded.W, K, 'Display', 'off');
    newRow = [reconstructionError(shapes, loaded.S), info.history(end, 1), ...
              info.iterations, info.converged, info.timing.total];
    [shapes, oldInfo] = rigidStartScheme(loaded.W, K, 100, 1e-4);
    oldRow = [reconstructionError(shapes, loaded.S), oldInfo.rms, ...
              oldInfo.iterations, oldInfo.converged, oldInfo.seconds];
    results(end + 1, :) = [s, K, newRow, oldRow]; %#ok<SAGROW>
    fprintf('%-7s %2d | %8.4f %10.3g %5d %4s %8.1f | %8.4f %10.3g %5d %4s %8.1f\n', name, K, ...
            newRow(1), newRow(2), newRow(3), yesNo{newRow(4) + 1}, newRow(5), ...
            oldRow(1), oldRow(2), oldRow(3), yesNo{oldRow(4) + 1}, oldRow(5));
  end
end
warning(warningState);

fprintf('\ntargets (reconstructShape):\n');
for s = 1:numel(sequences)
  name = sequences{s};
  rows = results(results(:, 1) == s, :);
  modal = rows(rows(:, 2) >= 2 & rows(:, 2) <= 8, :);
  if ~isempty(modal) && isfield(targets, name)
    [best, at] = min(modal(:, 3));
    fprintf('  %-7s best e3D %.4f at K = %d, target <= %.3f: %s\n', name, best, modal(at, 2), ...
            targets.(name), metText{(best <= targets.(name)) + 1});
  end
  rigid = rows(rows(:, 2) == 0, :);
  if ~isempty(rigid) && ~isempty(modal)
    worse = modal(modal(:, 3) > rigid(1, 3), 2);
    fprintf('  %-7s every K in 2..8 no worse than K = 0 (e3D %.4f): %s', name, rigid(1, 3), ...
            metText{isempty(worse) + 1});
    if ~isempty(worse)
      fprintf(' (worse at K = %s)', num2str(worse'));
    end
    fprintf('\n');
  end
  notConverged = rows(~rows(:, 6), 2);
  fprintf('  %-7s every run converged within the default MaxIterations: %s', name, ...
          metText{isempty(notConverged) + 1});
  if ~isempty(notConverged)
    fprintf(' (not at K = %s)', num2str(notConverged'));
  end
  fprintf('\n');
end
