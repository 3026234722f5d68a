% syntheticBench: reconstructShape on a family of synthetic deforming
% bodies (syntheticTracks) whose camera turns far, little or not at all,
% deforming gently or strongly: the settings' yardstick that is not one of
% the motion-capture sequences.
%
% Every sequence has P = 40 points, F = 200 frames, 3 true modes and noise
% 1e-3 of the shape's RMS. For each deformation (0.3 and 1 times the mean
% shape's RMS), camera turn (pi/2, pi/8 and 0 rad over the sequence) and
% seed (1 to 3), it reconstructs at K = 0 and at the true K = 3 with
% reconstructShape's defaults (Display 'off') and prints e3D, whether the
% call converged, its iterations, seconds, info.depthStd, the median over
% the frames of info.frameDepthStd, info.depthExcess and the depth
% warnings it raised (weak:
% weakMotion, deep: implausibleDepth). Set
% `seeds`, `turns`, `deformations` or `modes` before running for a subset,
% `extraOptions` (a cell of name-value pairs) to change the calls, and
% `generatorOptions` (syntheticTracks' name-value pairs, e.g. {'Jitter',
% 0.01} for a shaking camera) to change the bodies. The
% results stay in the variable `results`, one row per call: deformation,
% turn, seed, K, e3D, converged, iterations, seconds, depthStd, the median
% frameDepthStd (NaN for builds without them), depthExcess.
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; syntheticBench"

if ~exist('seeds', 'var'), seeds = 1:3; end
if ~exist('turns', 'var'), turns = [pi / 2, pi / 8, 0]; end
if ~exist('deformations', 'var'), deformations = [0.3, 1]; end
if ~exist('modes', 'var'), modes = [0, 3]; end
if ~exist('extraOptions', 'var'), extraOptions = {}; end
if ~exist('generatorOptions', 'var'), generatorOptions = {}; end

results = zeros(0, 11);
fprintf('%6s %6s %4s %3s %9s %4s %6s %8s %9s %10s %7s  %s\n', 'deform', 'turn', 'seed', 'K', 'e3D', 'conv', ...
        'iters', 'seconds', 'depthStd', 'frameDepth', 'excess', 'warnings');
for deformation = deformations
  for turn = turns
    for seed = seeds
      [W, S] = syntheticTracks('Deformation', deformation, 'Turn', turn, 'Seed', seed, generatorOptions{:});
      F = size(W, 1) / 2; P = size(W, 2);
      truth = permute(reshape(S, 3, F, P), [1, 3, 2]);
      for K = modes
        [shapes, info, seconds] = timedReconstruction(W, K, extraOptions);
        % Builds before info.depthStd judged weak motion by the cameras'
        % spread, and depth by another measure.
        if isfield(info, 'depthStd')
          depthStd = info.depthStd;
          weak = depthStd > 0.04;
          deep = info.depthExcess > 1.5;
        else
          depthStd = NaN;
          weak = info.depthDetermination < 0.01;
          deep = info.depthExcess > 2;
        end
        frameDepth = NaN;
        if isfield(info, 'frameDepthStd')
          frameDepth = median(info.frameDepthStd);
        end
        flags = '';
        if weak
          flags = [flags, ' weak'];
        end
        if deep
          flags = [flags, ' deep'];
        end
        e3d = reconstructionError(shapes, truth);
        results(end + 1, :) = [deformation, turn, seed, K, e3d, info.converged, info.iterations, seconds, ...
                               depthStd, frameDepth, info.depthExcess]; %#ok<SAGROW>
        fprintf('%6.2f %6.3f %4d %3d %9.5f %4d %6d %8.2f %9.3g %10.3g %7.3g %s\n', deformation, turn, seed, K, e3d, ...
                info.converged, info.iterations, seconds, depthStd, frameDepth, info.depthExcess, flags);
      end
    end
  end
end
