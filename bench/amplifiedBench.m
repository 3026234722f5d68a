% amplifiedBench: reconstructShape on the motion-capture bodies made harder
% (amplifiedSequence: their deformation amplified, their cameras' turn
% scaled down), at several K, with the reconstructShape on the path. It
% prints one row per call:
%   - e3D against the new true shapes, and the size of the shapes
%     returned over the true ones' (RMS about each frame's centroid);
%   - log-lik, iterations, converged, INFO.path;
%   - depthStd and depthExcess, the measures behind the weakMotion and
%     implausibleDepth warnings, which of the two was raised, and the
%     median over the frames of INFO.frameDepthStd;
%   - the seconds of the call.
%
% Set before running (defaults):
%   sequences       {'drink', 'pickup'}
%   amplifications  [2, 4]
%   turnScales      [1, 1/4, 0]
%   modeCounts      [0, 3, 5]
%   benchOptions    {} (more name-value options of every call)
%   resultsFile     '' (a .mat file for `results`, one row per call:
%                   amplify, turnScale, K, e3D, size, log-lik, iterations,
%                   converged, depthStd, depthExcess, weakMotion,
%                   implausibleDepth, seconds, the sequence's index and
%                   the median frameDepthStd)
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; sequences = {'pickup'}; amplifiedBench"

if ~exist('sequences', 'var'), sequences = {'drink', 'pickup'}; end
if ~exist('amplifications', 'var'), amplifications = [2, 4]; end
if ~exist('turnScales', 'var'), turnScales = [1, 1 / 4, 0]; end
if ~exist('modeCounts', 'var'), modeCounts = [0, 3, 5]; end
if ~exist('benchOptions', 'var'), benchOptions = {}; end
if ~exist('resultsFile', 'var'), resultsFile = ''; end

benchFolder = fileparts(mfilename('fullpath'));
dataFolder = fullfile(benchFolder, '..', 'data');
results = zeros(0, 15);
fprintf('%-7s %4s %5s %2s | %7s %6s %11s %6s %2s %-12s | %8s %8s %-6s %7s | %7s\n', 'body', 'amp', 'turn', 'K', ...
        'e3D', 'size', 'log-lik', 'iter', 'c', 'path', 'depthStd', 'excess', 'warned', 'frames', 'seconds');
for s = 1:numel(sequences)
  for amplify = amplifications
    for turnScale = turnScales
      [W, S] = amplifiedSequence(sequences{s}, dataFolder, amplify, turnScale);
      F = size(W, 1) / 2; P = size(W, 2);
      truth = permute(reshape(S, 3, F, P), [1, 3, 2]);
      trueSize = shapeSize(truth);
      for K = modeCounts
        [shapes, info, seconds] = timedReconstruction(W, K, benchOptions);
        weak = info.depthStd > 0.04;
        implausible = info.depthExcess > 1.5;
        warned = '';
        if weak, warned = [warned, 'w']; end
        if implausible, warned = [warned, 'i']; end
        % (NaN for a build from before frameDepthStd, to compare with.)
        frameDepth = NaN;
        if isfield(info, 'frameDepthStd'), frameDepth = median(info.frameDepthStd); end
        row = [amplify, turnScale, K, reconstructionError(shapes, truth), shapeSize(shapes) / trueSize, ...
               info.logLikelihood, info.iterations, info.converged, info.depthStd, info.depthExcess, ...
               weak, implausible, seconds, s, frameDepth];
        results(end + 1, :) = row; %#ok<AGROW>
        fprintf('%-7s %4.1f %5.3f %2d | %7.4f %6.2f %11.2f %6d %2d %-12s | %8.4f %8.2f %-6s %7.4f | %7.1f\n', ...
                sequences{s}, amplify, turnScale, K, row(4), row(5), row(6), row(7), row(8), info.path, ...
                row(9), row(10), warned, row(15), seconds);
      end
    end
  end
end
if ~isempty(resultsFile)
  save(resultsFile, 'results', 'sequences');
end
