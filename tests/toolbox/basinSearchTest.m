% basinSearchTest: a strongly deforming synthetic body (bench/syntheticTracks.m,
% deformation 1, a quarter turn, seed 2) at its true K = 3, on which both
% ways to K from the non-rigid start crawl in a basin of e3D 0.45 and stop
% unconverged at MaxIterations.
%   - By default ('Start', 'auto') the call also fits all K at once from
%     the leading start, keeps that path and reaches the true shapes.
%   - From the non-rigid start alone it stays in the bad basin; with
%     'Search', true it tries both ways again under a weak depth prior,
%     each then released to the tracks' own maximum, and once more from
%     the leading start, and keeps the best, which reaches the truth.
%   - A call whose ways to K converge never searches; on a gently
%     deforming body, where the leading path fits worse, the automatic
%     start gives the non-rigid start's result, bit for bit.
[W, S] = syntheticTracks('Deformation', 1, 'Turn', pi / 2, 'Seed', 2);
F = size(W, 1) / 2;
P = size(W, 2);
truth = permute(reshape(S, 3, F, P), [1, 3, 2]);
state = warning('off', 'all');
common = {'Display', 'off', 'MaxIterations', 1000};
[shapes, info] = reconstructShape(W, 3, common{:});
[~, nonrigid] = reconstructShape(W, 3, common{:}, 'Start', 'nonrigid');
[searchedShapes, searched] = reconstructShape(W, 3, common{:}, 'Start', 'nonrigid', 'Search', true);
warning(state);
failures = {};
e3d = reconstructionError(shapes, truth);
if ~strcmp(info.path, 'leading') || ~strcmp(info.start, 'leading') || ~info.converged || ~(e3d <= 0.01)
  failures{end + 1} = sprintf('default: path %s, start %s, converged %d, e3D %.4g', info.path, info.start, ...
                              info.converged, e3d);
end
if any(strcmp(nonrigid.path, {'depthPrior', 'leading'})) || nonrigid.converged
  failures{end + 1} = sprintf('the non-rigid start alone searched or converged (path %s)', nonrigid.path);
end
e3d = reconstructionError(searchedShapes, truth);
if ~any(strcmp(searched.path, {'depthPrior', 'leading'})) || ~searched.converged || ~(e3d <= 0.01)
  failures{end + 1} = sprintf('search: path %s, converged %d, e3D %.4g', searched.path, searched.converged, e3d);
end
% What the search keeps is the tracks' fit: a released fit's stage after
% the prior's, at K, is the last of INFO.stages, and converged.
if strcmp(searched.path, 'depthPrior') && ...
   ~(size(searched.stages, 1) >= 2 && searched.stages(end, 1) == 3 && searched.stages(end, 6) == 1)
  failures{end + 1} = 'search: the released stage is not the last, converged stage';
end
[W2, S2] = syntheticTracks('Deformation', 0.3, 'Turn', pi / 2, 'Seed', 1);
[plainShapes, plain] = reconstructShape(W2, 3, 'Display', 'off', 'Start', 'nonrigid', 'Search', true);
if any(strcmp(plain.path, {'depthPrior', 'leading'})) || ~plain.converged
  failures{end + 1} = sprintf('a converged call took the search (path %s)', plain.path);
end
% Where the leading path fits worse, the automatic start is the non-rigid
% one's call, bit for bit.
[autoShapes, auto] = reconstructShape(W2, 3, 'Display', 'off');
if ~isequal(autoShapes, plainShapes) || ~isequal(auto.logLikelihood, plain.logLikelihood) || ~strcmp(auto.path, plain.path)
  failures{end + 1} = sprintf('a converged automatic call differs from the non-rigid one (path %s)', auto.path);
end
if ~isempty(failures)
  error('basinSearchTest:failed', '%s', strjoin(failures, sprintf('\n')));
end
disp('basinSearchTest: passed');
