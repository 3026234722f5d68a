% The camera-motion prior on a real body made to deform strongly: pickup's
% true shapes with their deformation about the mean doubled, projected
% through its own steadily turning cameras (bench/amplifiedSequence.m). At
% K = 3 the tracks-only fit turns its cameras from frame to frame to follow
% the deformation the modes cannot; under 'CameraPrior' 0.03 the cameras
% turn steadily and the shapes come out nearer the truth, at a higher
% log-likelihood of the tracks, so it is another basin, not a compromise.
% Off ('CameraPrior', 0) is the default, bit for bit.

dataFolder = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data');
[W, S] = amplifiedSequence('pickup', dataFolder, 2, 1);
F = size(W, 1) / 2; P = size(W, 2);
truth = permute(reshape(S, 3, F, P), [1, 3, 2]);

state = warning('off', 'all');
% The model's own frame, whose cameras are the fit's (the default frame
% turns them steadily by construction).
options = {'Display', 'off', 'ObjectFrame', 'model'};
[plain, plainInfo] = reconstructShape(W, 3, options{:}, 'CameraPrior', 0);
[default, defaultInfo] = reconstructShape(W, 3, options{:});
[smooth, smoothInfo] = reconstructShape(W, 3, options{:}, 'CameraPrior', 0.03);
warning(state);

if ~isequal(plain, default) || plainInfo.logLikelihood ~= defaultInfo.logLikelihood
  error('cameraPriorTest:off', 'CameraPrior 0 is not the default call');
end
plainError = reconstructionError(plain, truth);
smoothError = reconstructionError(smooth, truth);
plainChange = turnChange(plainInfo.quaternions);
smoothChange = turnChange(smoothInfo.quaternions);
fprintf('without the prior: e3D %.4f, turn change %.4f rad, log-lik %.2f\n', plainError, plainChange, plainInfo.logLikelihood);
fprintf('CameraPrior 0.03:  e3D %.4f, turn change %.4f rad, log-lik %.2f\n', smoothError, smoothChange, smoothInfo.logLikelihood);
if ~(plainChange > 0.05 && smoothChange < 0.02)
  error('cameraPriorTest:cameras', 'the prior did not steady the cameras (%.4f -> %.4f)', plainChange, smoothChange);
end
if ~(smoothError < 0.1 && smoothError < 0.7 * plainError && smoothInfo.converged)
  error('cameraPriorTest:shapes', 'e3D %.4f with the prior against %.4f without', smoothError, plainError);
end
if ~(smoothInfo.logLikelihood > plainInfo.logLikelihood)
  error('cameraPriorTest:likelihood', 'the prior''s fit explains the tracks worse');
end
disp('cameraPriorTest: passed');
