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
% spread), the log-likelihood of the fit (info.logLikelihood, where the
% toolbox reports one), the iterations, whether the run converged, and the
% seconds of the call (wall clock). The measures always come from the reconstructionError
% of the process that scores, the current toolbox's, since older ones lack
% the two sequence-wide measures. Then it checks the targets of the last
% toolbox on the camera-turning sequences: e3D <= 0.025 (drink) and <= 0.06
% (pickup) at the best K > 0.
%
% Beside the toolboxes, a peer: the trajectory-space method of Akhter,
% Sheikh, Khan and Kanade (NIPS 2008; bench/trajectorySpacePeer.m) on the
% same tracks, over a range of its own K (DCT coefficients per trajectory,
% default 2:15, those with 3K <= min(2F, P - 1)). Its column is the peer at
% its best K, CHOSEN BY THE TRUTH (the lowest e3D of its runs, a choice no
% user without the true shapes could make), with that K, the same three
% errors, its fit's iterations and the seconds of the call (tic/toc in the
% process that ran it), on the first row of each sequence; a second table
% lists its e3D and seconds at every K.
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
% and then runs the peer in the same process (peerModeCounts = [] skips it).
% With runFiles, the peer's runs come from the files' peerRuns (written by
% reconstructionRuns when peerModeCounts is set) and from peerRunFiles; the
% driver runs the peer in the new toolbox's processes, one per sequence
% (PEER_KS="" skips it). By hand:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('<new>/toolbox'); modeCounts = []; peerModeCounts = 2:15; runsFile = '/tmp/peer.mat'; run('bench/reconstructionRuns.m')"
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('<new>/toolbox'); runFiles = {'/tmp/old.mat', '/tmp/new.mat'}; peerRunFiles = {'/tmp/peer.mat'}; run('bench/reconstructionBench.m')"
%
% Set before running (all optional):
%   runFiles     cell of .mat files written by reconstructionRuns, one per
%                toolbox, in the order of the columns
%   labels       cell of column titles (default {'old', 'new'} for two
%                files, otherwise each toolbox's folder name)
%   sequences, modeCounts   the runs to make when runFiles is not set
%   peerModeCounts  the peer's Ks when runFiles is not set (default 2:15;
%                [] for no peer)
%   peerRunFiles cell of .mat files whose peerRuns (reconstructionRuns) hold
%                the peer's runs, besides those in runFiles (default {})
%   dataFolder   the folder of drink.mat and pickup.mat (default data/)
% The runs are single calls (seconds to minutes each) on a machine that may
% be shared, so the seconds can vary by some tens of percent. With the
% defaults one toolbox reconstructs in about 2 minutes and the scoring takes
% about half a minute; the driver, two toolboxes, about 5 minutes in all.
% The results stay in `results`: one row per
% (sequence, K), [sequence index, K, then per toolbox e3D, camera error,
% sequence error, log-likelihood, iterations, converged, seconds]; the
% peer's in `peerResults`, one row per (sequence, peer K): [sequence index,
% K, e3D, camera error, sequence error, iterations, converged, seconds], and `peerBest`, the row of peerResults at each sequence's best K
% (0 where the peer did not run on it).

benchFolder = fileparts(mfilename('fullpath'));
addpath(benchFolder);
if ~exist('dataFolder', 'var')
  dataFolder = fullfile(benchFolder, '..', 'data');
end
ownRuns = ~exist('runFiles', 'var');
if ownRuns
  if ~exist('peerModeCounts', 'var')
    peerModeCounts = 2:15;
  end
  runsFile = [tempname(), '.mat'];
  reconstructionRuns;
  runFiles = {runsFile};
end
if ~exist('labels', 'var')
  labels = {};
end
if ~exist('peerRunFiles', 'var')
  peerRunFiles = {};
end

% Load every toolbox's runs; the rows are the (sequence, K) pairs in the
% order they first appear.
loadedRuns = cell(1, numel(runFiles));
toolboxes = cell(1, numel(runFiles));
keys = {};
rowSequence = {};
rowK = [];
% The peer's runs keep the fields every file has (older files lack the
% log-likelihood).
peerFields = {'sequence', 'K', 'shapes', 'quaternions', 'iterations', 'converged', 'seconds', 'message'};
peerRuns = cell2struct(cell(numel(peerFields), 0), peerFields, 1)';
commonFields = @(r) rmfield(r, setdiff(fieldnames(r), peerFields));
for t = 1:numel(peerRunFiles)
  loadedFile = load(peerRunFiles{t});
  if isfield(loadedFile, 'peerRuns') && ~isempty(loadedFile.peerRuns)
    peerRuns = [peerRuns, orderfields(commonFields(loadedFile.peerRuns(:)'), peerRuns)]; %#ok<AGROW>
  end
end
for t = 1:numel(runFiles)
  loadedFile = load(runFiles{t});
  loadedRuns{t} = loadedFile.runs;
  toolboxes{t} = loadedFile.toolbox;
  if isfield(loadedFile, 'peerRuns') && ~isempty(loadedFile.peerRuns)
    peerRuns = [peerRuns, orderfields(commonFields(loadedFile.peerRuns(:)'), peerRuns)]; %#ok<AGROW>
  end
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
sequenceNames = unique([rowSequence, {peerRuns.sequence}], 'stable');

% Score: per row and toolbox, [e3D, camera, sequence, log-likelihood,
% iterations, converged, seconds]; NaN where the run failed or a measure
% refused it (and the log-likelihood where the toolbox gave none).
columns = 7;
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
    logLikelihood = NaN;
    if isfield(entry, 'logLikelihood') && ~isempty(entry.logLikelihood)
      logLikelihood = entry.logLikelihood;
    end
    results(row, 2 + columns * (t - 1) + (1:columns)) = [scores, logLikelihood, entry.iterations, entry.converged, ...
                                                         entry.seconds];
  end
end

% Score the peer's runs alike; the first run of each (sequence, K) counts.
peerKeys = {};
peerResults = NaN(0, 8);
for r = 1:numel(peerRuns)
  entry = peerRuns(r);
  key = sprintf('%s/%d', entry.sequence, entry.K);
  if any(strcmp(peerKeys, key))
    continue;
  end
  peerKeys{end + 1} = key; %#ok<SAGROW>
  at = find(strcmp({cache.name}, entry.sequence), 1);
  if isempty(at)
    [W, S] = benchSequence(entry.sequence, dataFolder);
    cache(end + 1) = struct('name', entry.sequence, 'W', W, 'S', S); %#ok<SAGROW>
    at = numel(cache);
  end
  W = cache(at).W;
  S = cache(at).S;
  scores = NaN(1, 3);
  if isempty(entry.message)
    measures = {{}, {'Measure', 'camera', 'Quaternions', entry.quaternions, 'Tracks', W}, ...
                {'Measure', 'sequence'}};
    for m = 1:3
      try
        scores(m) = reconstructionError(entry.shapes, S, measures{m}{:});
      catch failure
        failures{end + 1} = sprintf('peer, %s K = %d, measure %d: %s', entry.sequence, entry.K, ...
                                    m, failure.message); %#ok<SAGROW>
      end
    end
  else
    failures{end + 1} = sprintf('peer, %s K = %d: %s', entry.sequence, entry.K, entry.message); %#ok<SAGROW>
  end
  peerResults(end + 1, :) = [find(strcmp(sequenceNames, entry.sequence)), entry.K, scores, ...
                             entry.iterations, entry.converged, entry.seconds]; %#ok<SAGROW>
end
peerResults = sortrows(peerResults, [1, 2]);
% The peer's best K on each sequence, by e3D against the truth.
peerBest = zeros(1, numel(sequenceNames));
for s = 1:numel(sequenceNames)
  candidates = find(peerResults(:, 1) == s & ~isnan(peerResults(:, 3)));
  if ~isempty(candidates)
    [~, at] = min(peerResults(candidates, 3));
    peerBest(s) = candidates(at);
  end
end
havePeer = ~isempty(peerResults);
scoringSeconds = toc(scoring);

% The table.
fprintf('reconstructionBench: %s, Octave %s\n', datestr(now()), version());
for t = 1:numel(runFiles)
  fprintf('  %-5s %s\n', labels{t}, toolboxes{t});
end
fprintf('  errors: e3D (per frame), camera (camera frames, one alignment), sequence (one alignment, distance over spread)\n');
groupHeader = sprintf('%7s %7s %8s %11s %5s %4s %7s', 'e3D', 'camera', 'sequence', 'log-lik', 'iter', 'conv', ...
                      'seconds');
groupWidth = numel(groupHeader);
peerHeader = sprintf('%2s %7s %7s %8s %4s %7s', 'K', 'e3D', 'camera', 'sequence', 'iter', 'seconds');
peerWidth = numel(peerHeader);
if havePeer && ~isempty(keys)
  fprintf('  peer  the trajectory-space peer (bench/trajectorySpacePeer.m) at its best K, chosen by the truth\n');
  fprintf('        (lowest e3D over its Ks), on the first row of each sequence\n');
end
if ~isempty(keys)
  fprintf('%-15s', '');
  for t = 1:numel(runFiles)
    fprintf(' | %-*s', groupWidth, labels{t});
  end
  if havePeer
    fprintf(' | %-*s', peerWidth, 'peer at its best K (by truth)');
  end
  fprintf('\n%-12s %2s', 'data', 'K');
  for t = 1:numel(runFiles)
    fprintf(' | %s', groupHeader);
  end
  if havePeer
    fprintf(' | %s', peerHeader);
  end
  fprintf('\n');
  yesNo = {'no', 'yes'};
  for row = 1:numel(keys)
    fprintf('%-12s %2d', rowSequence{row}, rowK(row));
    for t = 1:numel(runFiles)
      v = results(row, 2 + columns * (t - 1) + (1:columns));
      if isnan(v(5))
        fprintf(' | %-*s', groupWidth, 'failed');
      else
        fprintf(' | %7.4f %7.4f %8.4f %11.2f %5d %4s %7.1f', v(1), v(2), v(3), v(4), v(5), yesNo{v(6) + 1}, v(7));
      end
    end
    s = results(row, 1);
    if havePeer && find(results(:, 1) == s, 1) == row
      if peerBest(s) > 0
        v = peerResults(peerBest(s), 2:end);
        fprintf(' | %2d %7.4f %7.4f %8.4f %4d %7.2f', v(1), v(2), v(3), v(4), v(5), v(7));
      else
        fprintf(' | %-*s', peerWidth, 'no run');
      end
    end
    fprintf('\n');
  end
end
% The peer at every K: e3D and seconds per sequence, * at its best K; then
% its best K on each sequence with all three errors.
if havePeer
  peerSequences = unique(peerResults(:, 1))';
  fprintf('\ntrajectory-space peer at every K: e3D and seconds (* its best K, chosen by the truth)\n');
  fprintf('%2s', 'K');
  for s = peerSequences
    fprintf(' | %-17s', sequenceNames{s});
  end
  fprintf('\n');
  for K = unique(peerResults(:, 2))'
    fprintf('%2d', K);
    for s = peerSequences
      at = find(peerResults(:, 1) == s & peerResults(:, 2) == K, 1);
      if isempty(at)
        fprintf(' | %-17s', '');
      elseif isnan(peerResults(at, 3))
        fprintf(' | %-17s', 'failed');
      else
        marks = {' ', '*'};
        fprintf(' | %7.4f%s %6.2f s', peerResults(at, 3), marks{(peerBest(s) == at) + 1}, peerResults(at, 8));
      end
    end
    fprintf('\n');
  end
  fprintf('the peer at its best K, chosen by the truth:\n');
  for s = peerSequences
    if peerBest(s) > 0
      v = peerResults(peerBest(s), 2:end);
      fprintf('  %-12s K = %2d: e3D %.4f, camera %.4f, sequence %.4f, %d iterations, %.2f s\n', ...
              sequenceNames{s}, v(1), v(2), v(3), v(4), v(5), v(7));
    end
  end
end
for i = 1:numel(failures)
  fprintf('  %s\n', failures{i});
end
fprintf('(scoring took %.1f s)\n', scoringSeconds);

targets = struct('drink', 0.025, 'pickup', 0.06);     % e3D at the best K > 0
metText = {'MISSED', 'met'};
last = 2 + columns * (numel(runFiles) - 1);
if isempty(runFiles)
  targets = struct();                                 % the peer alone: no toolbox to check
end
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
