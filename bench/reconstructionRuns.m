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
%   peerModeCounts  the Ks at which the trajectory-space peer
%                (trajectorySpacePeer, in bench/) also runs on every
%                sequence, in this process (default []: no peer runs);
%                those with 3K > min(2F, P - 1) are left out
%
% runsFile holds `runs`, a struct array with one element per (sequence, K):
% sequence, K, shapes (3 x P x F), quaternions (4 x F; empty when the
% toolbox gave none), logLikelihood (info.logLikelihood; NaN when the
% toolbox gives none, and for the peer), iterations, converged, seconds (wall clock of the
% call), message (empty, or the error the call raised; then the shapes are
% empty), and `toolbox`, the folder reconstructShape came from; and
% `peerRuns`, the peer's runs with the same fields (its iterations those of
% its fit of Q), empty without peerModeCounts.
%
% The peer alone on one sequence, e.g. pickup at K = 2..15:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd, 'build', 'toolbox')); sequences = {'pickup'}; modeCounts = []; peerModeCounts = 2:15; runsFile = '/tmp/peer.mat'; run('bench/reconstructionRuns.m')"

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
if ~exist('peerModeCounts', 'var')
  peerModeCounts = [];
end
benchFolder = fileparts(mfilename('fullpath'));
if ~exist('dataFolder', 'var')
  dataFolder = fullfile(benchFolder, '..', 'data');
end
addpath(benchFolder);
toolbox = fileparts(which('reconstructShape'));

warningState = warning('off', 'reconstructShape:notConverged');
runs = struct('sequence', {}, 'K', {}, 'shapes', {}, 'quaternions', {}, 'logLikelihood', {}, ...
              'iterations', {}, 'converged', {}, 'seconds', {}, 'message', {});
peerRuns = runs;
for s = 1:numel(sequences)
  [W, S] = benchSequence(sequences{s}, dataFolder);
  for K = modeCounts
    entry = struct('sequence', sequences{s}, 'K', K, 'shapes', [], 'quaternions', [], 'logLikelihood', NaN, ...
                 'iterations', NaN, 'converged', false, 'seconds', NaN, 'message', '');
    try
      started = tic;
      [shapes, info] = reconstructShape(W, K, 'Display', 'off', runOptions{:});
      entry.seconds = toc(started);
      entry.shapes = shapes;
      if isfield(info, 'quaternions')
        entry.quaternions = info.quaternions;
      end
      if isfield(info, 'logLikelihood')
        entry.logLikelihood = info.logLikelihood;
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
  % The trajectory-space peer on the same tracks, at the Ks its rank-3K
  % factorization allows.
  F = size(W, 1) / 2;
  P = size(W, 2);
  peerKs = peerModeCounts(:)';
  for K = peerKs(peerKs >= 1 & 3 * peerKs <= min(2 * F, P - 1))
    entry = struct('sequence', sequences{s}, 'K', K, 'shapes', [], 'quaternions', [], 'logLikelihood', NaN, ...
                   'iterations', NaN, 'converged', false, 'seconds', NaN, 'message', '');
    try
      started = tic;
      [shapes, quaternions, peerInfo] = trajectorySpacePeer(W, K);
      entry.seconds = toc(started);
      entry.shapes = shapes;
      entry.quaternions = quaternions;
      entry.iterations = peerInfo.iterations;
      entry.converged = logical(peerInfo.converged);
    catch failure
      entry.message = sprintf('%s: %s', failure.identifier, failure.message);
    end
    peerRuns(end + 1) = entry; %#ok<SAGROW>
    fprintf('reconstructionRuns: peer, %s K = %d: %d iterations, %.2f s%s\n', entry.sequence, K, ...
            entry.iterations, entry.seconds, entry.message);
  end
end
warning(warningState);
save(runsFile, 'runs', 'peerRuns', 'toolbox', '-v7');
