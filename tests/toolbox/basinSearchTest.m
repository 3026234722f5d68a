% basinSearchTest: with 'Search', true, where neither way to K reaches a
% maximum, reconstructShape tries both again under a weak depth prior,
% each then released to the tracks' own maximum, and once more from the
% leading start, and keeps the best. A strongly deforming synthetic
% body (bench/syntheticTracks.m, deformation 1, a quarter turn, seed 2) at
% its true K = 3: both ways crawl in a basin of e3D 0.45 and stop
% unconverged at MaxIterations; the search reaches the true shapes.
[W, S] = syntheticTracks('Deformation', 1, 'Turn', pi / 2, 'Seed', 2);
F = size(W, 1) / 2;
P = size(W, 2);
truth = permute(reshape(S, 3, F, P), [1, 3, 2]);
state = warning('off', 'all');
[shapes, info] = reconstructShape(W, 3, 'Display', 'off', 'MaxIterations', 1000, 'Search', true);
warning(state);
failures = {};
e3d = reconstructionError(shapes, truth);
searched = any(strcmp(info.path, {'depthPrior', 'leading'}));
if ~searched || ~info.converged || ~(e3d <= 0.01)
  failures{end + 1} = sprintf('search: path %s, converged %d, e3D %.4g', info.path, info.converged, e3d);
end
% What the search keeps is the tracks' fit: a released fit's stage after
% the prior's, at K, is the last of INFO.stages, and converged.
if strcmp(info.path, 'depthPrior') && ~(size(info.stages, 1) >= 2 && info.stages(end, 1) == 3 && info.stages(end, 6) == 1)
  failures{end + 1} = 'search: the released stage is not the last, converged stage';
end
% A call whose ways to K converge never searches; by default nothing does.
[W2, S2] = syntheticTracks('Deformation', 0.3, 'Turn', pi / 2, 'Seed', 1);
[~, plain] = reconstructShape(W2, 3, 'Display', 'off', 'Search', true);
if any(strcmp(plain.path, {'depthPrior', 'leading'})) || ~plain.converged
  failures{end + 1} = sprintf('a converged call took the search (path %s)', plain.path);
end
[~, unsearched] = reconstructShape(W, 3, 'Display', 'off', 'MaxIterations', 1000);
if any(strcmp(unsearched.path, {'depthPrior', 'leading'})) || unsearched.converged
  failures{end + 1} = sprintf('the default searched or converged (path %s)', unsearched.path);
end
if ~isempty(failures)
  error('basinSearchTest:failed', '%s', strjoin(failures, sprintf('\n')));
end
disp('basinSearchTest: passed');
