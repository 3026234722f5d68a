% depthDeterminationTest: reconstructShape keeps the depth that the tracks
% determine and warns (and, by default, flattens) where they do not, judged
% by the likelihood's profile along the depth (info.depthStd), on synthetic
% bodies of known shape (bench/syntheticTracks.m, 40 points, 200 frames,
% noise 1e-3 of the shape's size).
%
% Each row: what the camera and the body do, K, whether the weakMotion
% warning is due, and the largest e3D allowed with the default options.
%   - A deforming body whose camera turns a quarter turn: its turning
%     follows the deformation's slow coefficients closely enough that the
%     older diagnosis (the modes' depth determination, 0.0068 here, under
%     its 0.01) flattened correct depth to e3D 0.48; the depth is
%     determined to 3e-4 and must be kept.
%   - A rigid body under a turn of pi/8: determined, kept.
%   - A rigid body before a fixed camera: nothing shows depth; warned, and
%     the shapes come back flat in every camera's view.
%   - A deforming body fitted rigidly under a quarter turn: the rigid fit's
%     depth runs away along the depth-for-turn trade (hundreds of times the
%     true depth when kept): warned, flattened, and not converged.
% After the table, a rigid fit whose depth settles too deep to trust.

cases = {
  % turn     deformation  modes  seed  K  warned  largest e3D
  pi / 2,    0.3,         3,     1,    3, false,  0.01
  pi / 8,    0,           0,     1,    0, false,  0.002
  0,         0,           0,     1,    0, true,   Inf
  pi / 2,    0.3,         3,     1,    0, true,   Inf
};
failures = {};
for c = 1:size(cases, 1)
  [turn, deformation, modes, seed, K, warned, largest] = cases{c, :};
  [W, S, R] = syntheticTracks('Turn', turn, 'Deformation', deformation, 'Modes', modes, 'Seed', seed);
  F = size(W, 1) / 2;
  P = size(W, 2);
  truth = permute(reshape(S, 3, F, P), [1, 3, 2]);
  lastwarn('');
  % Only the weakMotion warning is left on, so that it is the last one.
  state = warning();
  warning('off', 'reconstructShape:implausibleDepth');
  warning('off', 'reconstructShape:notConverged');
  [shapes, info] = reconstructShape(W, K, 'Display', 'off', 'ObjectFrame', 'model');
  warning(state);
  [~, id] = lastwarn();
  name = sprintf('turn %.3g, deformation %.1f, K = %d', turn, deformation, K);
  if warned ~= strcmp(id, 'reconstructShape:weakMotion')
    failures{end + 1} = sprintf('%s: warning ''%s'' (depthStd %.3g)', name, id, info.depthStd); %#ok<SAGROW>
  end
  if warned ~= (info.depthStd > 0.04)
    failures{end + 1} = sprintf('%s: depthStd %.3g', name, info.depthStd); %#ok<SAGROW>
  end
  e3d = reconstructionError(shapes, truth);
  if ~(e3d <= largest)
    failures{end + 1} = sprintf('%s: e3D %.4g above %.4g', name, e3d, largest); %#ok<SAGROW>
  end
  if warned
    % Flat in every camera's view: the third camera coordinate of every
    % centred point is 0 (ObjectFrame 'model' keeps the fit's cameras).
    depth = depthAlongViews(shapes, info.quaternions);
    if depth > 1e-8
      failures{end + 1} = sprintf('%s: depth %.3g left in the flattened shapes', name, depth); %#ok<SAGROW>
    end
  end
end
% The rigid fit of a deforming body: its depth is no maximum, so the call
% is not converged.
[W, S] = syntheticTracks('Turn', pi / 2, 'Deformation', 0.3, 'Modes', 3, 'Seed', 1);
state = warning('off', 'all');
[~, info] = reconstructShape(W, 0, 'Display', 'off');
warning(state);
if info.converged
  failures{end + 1} = sprintf('a runaway rigid depth reported as converged (depthStd %.3g)', info.depthStd);
end
% The rigid fit of a body that deforms as much as it is large, under a turn
% of pi/32: its depth settles (a maximum, below the weak-motion level) about
% twice as deep as the shapes are wide in the images, where no right fit
% reaches. Flagged implausibleDepth, not converged, and returned flat, which
% lies nearer the truth than the deep shapes.
[W, S] = syntheticTracks('Turn', pi / 32, 'Deformation', 1, 'Seed', 1);
F = size(W, 1) / 2;
truth = permute(reshape(S, 3, F, size(W, 2)), [1, 3, 2]);
lastwarn('');
state = warning('off', 'all');
warning('on', 'reconstructShape:implausibleDepth');
[flat, info] = reconstructShape(W, 0, 'Display', 'off', 'ObjectFrame', 'model');
warning('off', 'all');
deep = reconstructShape(W, 0, 'Display', 'off', 'ObjectFrame', 'model', 'UndeterminedDepth', 'estimated');
warning(state);
[~, id] = lastwarn();
if ~strcmp(id, 'reconstructShape:implausibleDepth') || info.converged || ~(info.depthStd <= 0.04) || ...
   ~(info.depthExcess > 1.5)
  failures{end + 1} = sprintf('deep rigid fit: warning ''%s'', converged %d, depthStd %.3g, depthExcess %.3g', ...
                              id, info.converged, info.depthStd, info.depthExcess);
end
if depthAlongViews(flat, info.quaternions) > 1e-8 || ...
   ~(reconstructionError(flat, truth) < reconstructionError(deep, truth))
  failures{end + 1} = sprintf('deep rigid fit: e3D %.3g returned against %.3g kept deep', ...
                              reconstructionError(flat, truth), reconstructionError(deep, truth));
end
% With the weak depth prior the same depth has a bottom: asked to keep the
% depth, the rigid fit of the deforming body (300 times the true size
% without the prior) and of the rigid body before a fixed camera (9 times)
% converge to shapes of about the true size.
cases = {
  % turn   deformation  modes
  pi / 2,  0.3,         3
  0,       0,           0
};
for c = 1:size(cases, 1)
  [turn, deformation, modes] = cases{c, :};
  [W, S] = syntheticTracks('Turn', turn, 'Deformation', deformation, 'Modes', modes, 'Seed', 1);
  state = warning('off', 'all');
  [shapes, info] = reconstructShape(W, 0, 'Display', 'off', 'DepthPrior', 4, 'UndeterminedDepth', 'estimated');
  warning(state);
  ratio = norm(shapes(:)) / norm(S(:));
  if ~info.converged || ~(ratio > 1 / 3 && ratio < 3) || ~(info.depthExcess <= 3)
    failures{end + 1} = sprintf('depth prior, turn %.3g: converged %d, size %.3g of the truth, depthExcess %.3g', ...
                                turn, info.converged, ratio, info.depthExcess); %#ok<SAGROW>
  end
end
if ~isempty(failures)
  error('depthDeterminationTest:failed', '%s', strjoin(failures, sprintf('\n')));
end
disp('depthDeterminationTest: passed');
