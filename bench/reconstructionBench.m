% reconstructionBench: reconstructShape of two toolboxes (an older build and
% the current one) side by side on motion-capture sequences at several mode
% counts, scored by three error measures.
%
% For every sequence and K it prints, per toolbox: e3D (reconstructionError's
% default measure, every frame aligned on its own), the camera-frame error
% (Measure 'camera': every frame in its camera's coordinates, one alignment
% for the sequence; the reconstruction's cameras are its info.quaternions,
% the true ones come from the sequence's tracks), the sequence error
% (Measure 'sequence': one alignment, mean point distance over the truth's
% spread), the iterations, whether the run converged, and the seconds of
% the call (wall clock). The measures always come from the reconstructionError
% of the process that scores, the current toolbox's, since older ones lack
% the two sequence-wide measures. Then it checks the targets of the last
% toolbox on the camera-turning sequences: e3D <= 0.025 (drink) and <= 0.06
% (pickup) at the best K > 0.
%
% Sequences (benchSequence): drink (F = 1102) and pickup (F = 357) from
% data/, and drinkStatic and pickupStatic, the same true shapes seen through
% one fixed camera (W = rows x and y of every frame of S), which the
% benchmark makes itself. Ks: 0, 3, 5, 8.
%
% Two toolboxes define functions of the same names, so each reconstructs in
% its own octave-cli process (reconstructionRuns, which saves the shapes and
% quaternions of every run to a .mat file), and this script scores the saved
% runs. The driver does all three steps; from the project's root, after
% building, with the older toolbox built in its own worktree:
%   git worktree add /tmp/old-scheme 4d8af9f
%   (cd /tmp/old-scheme && BUILD_DIR=/tmp/old-scheme/build ./tools/setup.sh)
%   bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox
%   bench/compareReconstructions.sh /tmp/old-scheme/build/toolbox build/toolbox "pickup" "0 3"
% (the driver sets OPENBLAS_NUM_THREADS=1). By hand, the same is
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('<old>/toolbox'); runsFile = '/tmp/old.mat'; run('bench/reconstructionRuns.m')"
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('<new>/toolbox'); runsFile = '/tmp/new.mat'; run('bench/reconstructionRuns.m')"
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('<new>/toolbox'); runFiles = {'/tmp/old.mat', '/tmp/new.mat'}; run('bench/reconstructionBench.m')"
% With no runFiles set, it reconstructs with the toolbox on the path itself
% and prints that one toolbox:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; reconstructionBench"
%
% Set before running (all optional):
%   runFiles     cell of .mat files written by reconstructionRuns, one per
%                toolbox, in the order of the columns
%   labels       cell of column titles (default {'old', 'new'} for two
%                files, otherwise each toolbox's folder name)
%   sequences, modeCounts   the runs to make when runFiles is not set
%   dataFolder   the folder of drink.mat and pickup.mat (default data/)
% The runs are single calls (seconds to minutes each) on a machine that may
% be shared, so the seconds can vary by some tens of percent. With the
% defaults one toolbox reconstructs in about 2 minutes and the scoring takes
% about half a minute; the driver, two toolboxes, about 5 minutes in all.
% The results stay in `results`: one row per
% (sequence, K), [sequence index, K, then per toolbox e3D, camera error,
% sequence error, iterations, converged, seconds].

benchFolder = fileparts(mfilename('fullpath'));
addpath(benchFolder);
if ~exist('dataFolder', 'var')
  dataFolder = fullfile(benchFolder, '..', 'data');
end
ownRuns = ~exist('runFiles', 'var');
if ownRuns
  runsFile = [tempname(), '.mat'];
  reconstructionRuns;
  runFiles = {runsFile};
end
if ~exist('labels', 'var')
  labels = {};
end

% Load every toolbox's runs; the rows are the (sequence, K) pairs in the
% order they first appear.
loadedRuns = cell(1, numel(runFiles));
toolboxes = cell(1, numel(runFiles));
keys = {};
rowSequence = {};
rowK = [];
for t = 1:numel(runFiles)
  loadedFile = load(runFiles{t});
  loadedRuns{t} = loadedFile.runs;
  toolboxes{t} = loadedFile.toolbox;
  if ownRuns
    delete(runFiles{t});
  end
  for r = 1:numel(loadedFile.runs)
    key = sprintf('%s/%d', loadedFile.runs(r).sequence, loadedFile.runs(r).K);
    if ~any(strcmp(keys, key))
      keys{end + 1} = key; %#ok<SAGROW>
      rowSequence{end + 1} = loadedFile.runs(r).sequence; %#ok<SAGROW>
      rowK(end + 1) = loadedFile.runs(r).K; %#ok<SAGROW>
    end
  end
end
if numel(labels) ~= numel(runFiles)
  if numel(runFiles) == 2
    labels = {'old', 'new'};
  else
    labels = cell(1, numel(runFiles));
    for t = 1:numel(runFiles)
      [~, labels{t}] = fileparts(fileparts(toolboxes{t}));
    end
  end
end
sequenceNames = unique(rowSequence, 'stable');

% Score: per row and toolbox, [e3D, camera, sequence, iterations, converged,
% seconds]; NaN where the run failed or a measure refused it.
columns = 6;
results = NaN(numel(keys), 2 + columns * numel(runFiles));
failures = {};
cache = struct('name', {}, 'W', {}, 'S', {});
scoring = tic;
for row = 1:numel(keys)
  name = rowSequence{row};
  at = find(strcmp({cache.name}, name), 1);
  if isempty(at)
    [W, S] = benchSequence(name, dataFolder);
    cache(end + 1) = struct('name', name, 'W', W, 'S', S); %#ok<SAGROW>
    at = numel(cache);
  end
  W = cache(at).W;
  S = cache(at).S;
  results(row, 1:2) = [find(strcmp(sequenceNames, name)), rowK(row)];
  for t = 1:numel(runFiles)
    runs = loadedRuns{t};
    r = find(strcmp({runs.sequence}, name) & [runs.K] == rowK(row), 1);
    if isempty(r)
      continue;
    end
    entry = runs(r);
    scores = NaN(1, 3);
    if isempty(entry.message)
      measures = {{}, {'Measure', 'camera', 'Quaternions', entry.quaternions, 'Tracks', W}, ...
                  {'Measure', 'sequence'}};
      for m = 1:3
        try
          scores(m) = reconstructionError(entry.shapes, S, measures{m}{:});
        catch failure
          failures{end + 1} = sprintf('%s, %s K = %d, measure %d: %s', labels{t}, name, rowK(row), ...
                                      m, failure.message); %#ok<SAGROW>
        end
      end
    else
      failures{end + 1} = sprintf('%s, %s K = %d: %s', labels{t}, name, rowK(row), entry.message); %#ok<SAGROW>
    end
    results(row, 2 + columns * (t - 1) + (1:columns)) = [scores, entry.iterations, entry.converged, entry.seconds];
  end
end
scoringSeconds = toc(scoring);

% The table.
fprintf('reconstructionBench: %s, Octave %s\n', datestr(now()), version());
for t = 1:numel(runFiles)
  fprintf('  %-5s %s\n', labels{t}, toolboxes{t});
end
fprintf('  errors: e3D (per frame), camera (camera frames, one alignment), sequence (one alignment, distance over spread)\n');
groupHeader = sprintf('%7s %7s %8s %5s %4s %7s', 'e3D', 'camera', 'sequence', 'iter', 'conv', 'seconds');
groupWidth = numel(groupHeader);
fprintf('%-15s', '');
for t = 1:numel(runFiles)
  fprintf(' | %-*s', groupWidth, labels{t});
end
fprintf('\n%-12s %2s', 'data', 'K');
for t = 1:numel(runFiles)
  fprintf(' | %s', groupHeader);
end
fprintf('\n');
yesNo = {'no', 'yes'};
for row = 1:numel(keys)
  fprintf('%-12s %2d', rowSequence{row}, rowK(row));
  for t = 1:numel(runFiles)
    v = results(row, 2 + columns * (t - 1) + (1:columns));
    if isnan(v(4))
      fprintf(' | %-*s', groupWidth, 'failed');
    else
      fprintf(' | %7.4f %7.4f %8.4f %5d %4s %7.1f', v(1), v(2), v(3), v(4), yesNo{v(5) + 1}, v(6));
    end
  end
  fprintf('\n');
end
for i = 1:numel(failures)
  fprintf('  %s\n', failures{i});
end
fprintf('(scoring took %.1f s)\n', scoringSeconds);

targets = struct('drink', 0.025, 'pickup', 0.06);     % e3D at the best K > 0
metText = {'MISSED', 'met'};
last = 2 + columns * (numel(runFiles) - 1);
if any(ismember(fieldnames(targets), sequenceNames))
  fprintf('\ntargets (%s):\n', labels{end});
end
for name = fieldnames(targets)'
  s = find(strcmp(sequenceNames, name{1}));
  if isempty(s)
    continue;
  end
  rows = results(results(:, 1) == s & results(:, 2) > 0 & ~isnan(results(:, last + 1)), :);
  if ~isempty(rows)
    [best, at] = min(rows(:, last + 1));
    fprintf('  %-7s best e3D %.4f at K = %d, target <= %.3f: %s\n', name{1}, best, rows(at, 2), ...
            targets.(name{1}), metText{(best <= targets.(name{1})) + 1});
  end
end
