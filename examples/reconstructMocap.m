% reconstructMocap: reconstruct a person picking something up, from the 2-D
% tracks alone, with reconstructShape, and measure the result against the
% true motion-capture shapes.
%
% The sequence pickup.mat (357 frames of 41 points; see data/README.md)
% holds the orthographic tracks W (2F x P), the true shapes S (3F x P) and
% the skeleton's bones (L x 2).  The script
%   1. calls reconstructShape(W, K) on the tracks alone, with its defaults
%      (the temporal prior, one mode at a time), and an OutputFcn that
%      measures e3D (reconstructionError against S) along the iterations;
%   2. does the same without the temporal prior and with all K modes at
%      once ('TemporalPrior', false, 'CoarseToFine', false; at most 2000
%      iterations), quietly, to show what those two bring;
%   3. prints both final e3D values side by side, e3D at a few iterations,
%      and the times (the reconstruction's own, without the e3D bookkeeping);
%   4. writes a PNG: the skeleton true against reconstructed in four frames
%      from the front and from the side, and e3D against the iteration for
%      both starts.
% It ends with an error (a non-zero exit status under octave-cli) when the
% final e3D is above 0.06, and prints a verdict line.
%
% Set before running the script, to override:
%   sequenceFile  the .mat file to reconstruct (default: pickup.mat in the
%                 data folder beside this script's folder: data/ in the
%                 source tree, <prefix>/data in an install)
%   pngFile       the figure's file (default: reconstructMocap.png in tempdir)
%
% Run it with the toolbox on the path:
%   addpath('/path/to/toolbox'); reconstructMocap
% or, from the project's root, ./run example.
%
% See also reconstructShape, reconstructionError.

% K, the number of deformation modes, is the user's choice of model size:
% more modes fit more of the motion and cost more per iteration; the
% benchmark reports e3D for K = 0, 3, 5 and 8.
K = 3;
passMark = 0.06;       % the largest final e3D this example accepts

if ~exist('sequenceFile', 'var')
  here = fileparts(mfilename('fullpath'));
  if isempty(here)
    here = pwd;
  end
  sequenceFile = fullfile(here, '..', 'data', 'pickup.mat');
  if exist(sequenceFile, 'file') ~= 2 && ~isempty(which('pickup.mat'))
    sequenceFile = which('pickup.mat');
  end
end
if exist(sequenceFile, 'file') ~= 2
  error('reconstructMocap:noData', 'the sequence %s was not found; set sequenceFile to its path', sequenceFile);
end
sequence = load(sequenceFile);
[~, sequenceName] = fileparts(sequenceFile);
F = size(sequence.W, 1) / 2;
P = size(sequence.W, 2);
truth = permute(reshape(sequence.S, 3, F, P), [1, 3, 2]);    % 3 x P x F
fprintf('reconstructMocap: %s, %d frames of %d points, %d bones; K = %d modes\n', ...
        sequenceName, F, P, size(sequence.bones, 1), K);

% e3D costs more than an iteration, so it is measured after every one of
% the first 20 iterations, then at about 30 iterations per tenfold (and at
% 100, printed below), and at the end: enough for the curves.
schedule = unique([1:20, 100, round(logspace(log10(20), 5, 121))]);

% The defaults, one line at the end.
defaultLog = containers.Map('KeyType', 'double', 'ValueType', 'any');
measure = @(shapes, state) recordIteration(defaultLog, state.iteration, schedule, @reconstructionError, shapes, truth);
[shapes, info] = reconstructShape(sequence.W, K, 'OutputFcn', measure);
defaultError = reconstructionError(shapes, truth);
% Rows [iteration, e3D, seconds spent measuring it], the last iteration included.
defaultTrace = [cell2mat(keys(defaultLog))', cell2mat(values(defaultLog)')];
if defaultTrace(end, 1) < info.iterations
  defaultTrace(end + 1, :) = [info.iterations, defaultError, 0];
end
defaultSeconds = info.timing.total - sum(defaultTrace(:, 3));

% Without the temporal prior and with all modes at once, quietly.
plainLog = containers.Map('KeyType', 'double', 'ValueType', 'any');
measure = @(shapes, state) recordIteration(plainLog, state.iteration, schedule, @reconstructionError, shapes, truth);
% (Its not converging shows in the table below, so its warning is not repeated.)
previousWarning = warning('off', 'reconstructShape:notConverged');
[plainShapes, plainInfo] = reconstructShape(sequence.W, K, 'Display', 'off', 'TemporalPrior', false, ...
                                           'CoarseToFine', false, 'MaxIterations', 2000, 'OutputFcn', measure);
warning(previousWarning);
plainError = reconstructionError(plainShapes, truth);
plainTrace = [cell2mat(keys(plainLog))', cell2mat(values(plainLog)')];
if plainTrace(end, 1) < plainInfo.iterations
  plainTrace(end + 1, :) = [plainInfo.iterations, plainError, 0];
end
plainSeconds = plainInfo.timing.total - sum(plainTrace(:, 3));

fprintf('\n%-26s %12s %12s\n', '', 'defaults', 'no prior');
fprintf('%-26s %12.4f %12.4f\n', 'e3D against the truth', defaultError, plainError);
fprintf('%-26s %12d %12d\n', 'iterations', info.iterations, plainInfo.iterations);
answers = {'no', 'yes'};
fprintf('%-26s %12s %12s\n', 'converged', answers{1 + info.converged}, answers{1 + plainInfo.converged});
fprintf('%-26s %12.1f %12.1f\n', 'seconds', defaultSeconds, plainSeconds);
for n = [1, 10, 100]
  atDefault = defaultTrace(defaultTrace(:, 1) == n, 2);
  atPlain = plainTrace(plainTrace(:, 1) == n, 2);
  if isscalar(atDefault) && isscalar(atPlain)
    fprintf('%-26s %12.4f %12.4f\n', sprintf('e3D after iteration %d', n), atDefault, atPlain);
  end
end
fprintf('(measuring e3D along the way took %.1f s more)\n', ...
        sum(defaultTrace(:, 3)) + sum(plainTrace(:, 3)));

% Figure: four frames from two viewpoints, and the e3D curves.
if ~exist('pngFile', 'var')
  pngFile = fullfile(tempdir(), 'reconstructMocap.png');
end
shownFrames = round(((1:4) - 0.5) * F / 4);
[written, why] = plotMocapReconstruction(pngFile, truth, shapes, sequence.bones, shownFrames, ...
    {defaultTrace(:, 1:2), plainTrace(:, 1:2)}, {'defaults', 'no prior, all modes at once'}, passMark);
if written
  fprintf('figure written to %s\n', pngFile);
else
  fprintf('no figure written: %s\n', why);
end

if ~(defaultError <= passMark)
  error('reconstructMocap:inaccurate', ...
        'the reconstruction is not accurate enough: e3D %.4f is above %.2f', defaultError, passMark);
end
fprintf('verdict: e3D %.4f is within %.2f (without the prior, all modes at once: %.4f)\n', ...
        defaultError, passMark, plainError);
