% startDiagnosis: whether a synthetic body's bad reconstruction is the
% start's fault or the model's. For each body of syntheticTracks it fits K
% modes with reconstructShape (the depth kept, 'UndeterminedDepth',
% 'estimated') and prints, for each of three starts, e3D, log-likelihood
% and whether the call converged:
%   - default: the call's own start;
%   - truth: the true cameras ('Quaternions'). When this one ends far
%     higher in log-likelihood at a good e3D, the model's maximum is the
%     truth and the default's start missed it;
%   - leading: 'Start', 'leading', the factorization whose column triple
%     is fitted to orthonormal rows of unit length from the three leading
%     singular directions.
% For the default's and the leading start's own cameras (all modes at once,
% 'MaxIterations' 0) it also prints their error against the true cameras
% (cameraRowError: the median over the frames of the Frobenius error of
% the two camera rows, after one orthogonal alignment of the whole
% sequence). The default's corrective cost (info.startCost) comes last.
%
% Set `deformations`, `turns`, `seeds` or `modes` (one K) before running
% for other bodies, and `generatorOptions` (a cell of syntheticTracks'
% name-value pairs, e.g. {'Fields', 'cubic'}) for another kind of body.
% `results` keeps one row per body: deformation, turn, seed, then e3D,
% log-likelihood and converged of the default, truth and leading calls,
% then the default's and the leading start's camera errors and the cost.
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; deformations = 2; generatorOptions = {'Fields', 'cubic'}; startDiagnosis"

if ~exist('deformations', 'var'), deformations = [0.3, 1, 2]; end
if ~exist('turns', 'var'), turns = [pi / 2, pi / 8, pi / 32, 0]; end
if ~exist('seeds', 'var'), seeds = 1:2; end
if ~exist('modes', 'var'), modes = 3; end
if ~exist('generatorOptions', 'var'), generatorOptions = {}; end

benchFolder = fileparts(mfilename('fullpath'));
addpath(fullfile(benchFolder, '..', 'examples'));  % quaternionFromRotation, rotationFromQuaternion (cameraRowError)
options = {'Display', 'off', 'UndeterminedDepth', 'estimated'};
results = zeros(0, 15);
fprintf('%6s %6s %4s | %9s %9s %2s | %9s %9s %2s | %9s %9s %2s | %7s %7s %8s\n', 'deform', 'turn', 'seed', ...
        'e3D', 'log-lik', 'c', 'e3D', 'log-lik', 'c', 'e3D', 'log-lik', 'c', 'default', 'leading', 'cost');
fprintf('%18s | %-22s | %-22s | %-22s | %s\n', '', 'default start', 'true cameras', 'leading triple', ...
        'start cameras'' error');
for deformation = deformations
  for turn = turns
    for seed = seeds
      [W, S, R] = syntheticTracks('Deformation', deformation, 'Turn', turn, 'Seed', seed, generatorOptions{:});
      F = size(W, 1) / 2; P = size(W, 2);
      truth = permute(reshape(S, 3, F, P), [1, 3, 2]);
      trueQ = zeros(4, F);
      for f = 1:F
        trueQ(:, f) = quaternionFromRotation(R(:, :, f));
      end
      state = warning('off', 'all');
      [shapes, info] = reconstructShape(W, modes, options{:});
      [fromTruth, infoTruth] = reconstructShape(W, modes, options{:}, 'Quaternions', trueQ);
      [fromLeading, infoLeading] = reconstructShape(W, modes, options{:}, 'Start', 'leading');
      startOnly = {'CoarseToFine', false, 'MaxIterations', 0, 'ObjectFrame', 'model'};
      [~, infoStart] = reconstructShape(W, modes, options{:}, startOnly{:});
      [~, infoLeadingStart] = reconstructShape(W, modes, options{:}, startOnly{:}, 'Start', 'leading');
      warning(state);
      row = [deformation, turn, seed, ...
             reconstructionError(shapes, truth), info.logLikelihood, info.converged, ...
             reconstructionError(fromTruth, truth), infoTruth.logLikelihood, infoTruth.converged, ...
             reconstructionError(fromLeading, truth), infoLeading.logLikelihood, infoLeading.converged, ...
             cameraRowError(infoStart.quaternions, R), cameraRowError(infoLeadingStart.quaternions, R), infoStart.startCost];
      results(end + 1, :) = row; %#ok<AGROW>
      fprintf('%6.2f %6.4f %4d | %9.4f %9.1f %2d | %9.4f %9.1f %2d | %9.4f %9.1f %2d | %7.3f %7.3f %8.1e\n', row);
    end
  end
end
