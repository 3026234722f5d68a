% The camera-motion prior on a real body made to deform strongly: pickup's
% true shapes with their deformation about the mean doubled, projected
% through its own steadily turning cameras (bench/amplifiedSequence.m). At
% K = 3 the tracks alone ('CameraPrior', 0) lead the fit to cameras that
% turn to and fro from frame to frame, following the deformation the modes
% cannot. Under 'CameraPrior' 0.03 the cameras turn steadily and the shapes
% come out nearer the truth. The default call, seeing its cameras turn to
% and fro, runs that prior's paths itself, releases them to the tracks
% alone and keeps one for its higher log-likelihood (INFO.path
% 'cameraPrior'); 'CameraPrior', [] is the default, bit for bit.

dataFolder = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data');
[W, S] = amplifiedSequence('pickup', dataFolder, 2, 1);
F = size(W, 1) / 2; P = size(W, 2);
truth = permute(reshape(S, 3, F, P), [1, 3, 2]);

% The model's own frame, whose cameras are the fit's (the default frame
% turns them steadily by construction).
options = {'Display', 'off', 'ObjectFrame', 'model'};
state = warning('off', 'all');
[default, defaultInfo] = reconstructShape(W, 3, options{:});
[automatic, automaticInfo] = reconstructShape(W, 3, options{:}, 'CameraPrior', []);
[off, offInfo] = reconstructShape(W, 3, options{:}, 'CameraPrior', 0);
[prior, priorInfo] = reconstructShape(W, 3, options{:}, 'CameraPrior', 0.03);
warning(state);

if ~isequal(automatic, default) || automaticInfo.logLikelihood ~= defaultInfo.logLikelihood
  error('cameraPriorTest:default', 'CameraPrior [] is not the default call');
end
rows = {'CameraPrior 0', off, offInfo; 'default', default, defaultInfo; 'CameraPrior 0.03', prior, priorInfo};
e3d = zeros(1, 3);
change = zeros(1, 3);
for r = 1:3
  e3d(r) = reconstructionError(rows{r, 2}, truth);
  change(r) = turnChange(rows{r, 3}.quaternions);
  fprintf('%-16s e3D %.4f, turn change %.4f rad, log-lik %.2f, path %s\n', rows{r, 1}, e3d(r), change(r), ...
          rows{r, 3}.logLikelihood, rows{r, 3}.path);
end
if ~(change(1) > 0.05 && e3d(1) > 0.1)
  error('cameraPriorTest:tracksAlone', 'the tracks alone steadied the cameras (%.4f, e3D %.4f)', change(1), e3d(1));
end
for r = 2:3
  if ~(e3d(r) < 0.1 && change(r) < 0.02 && rows{r, 3}.converged)
    error('cameraPriorTest:steady', '%s: e3D %.4f, turn change %.4f', rows{r, 1}, e3d(r), change(r));
  end
end
if ~strcmp(defaultInfo.path, 'cameraPrior') || ~(defaultInfo.logLikelihood > offInfo.logLikelihood)
  error('cameraPriorTest:path', 'the default kept the %s path (log-lik %.2f against %.2f)', defaultInfo.path, ...
        defaultInfo.logLikelihood, offInfo.logLikelihood);
end
disp('cameraPriorTest: passed');
