% Reconstruction of the two shipped motion-capture sequences from their
% tracks alone, at K = 5 modes: the 3-D error (e3D) stays below the level the
% toolbox is held to (drink 0.025, pickup 0.06), the run converges, and the
% non-rigid start is the one used.
dataFolder = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data');
limits = struct('drink', 0.025, 'pickup', 0.06);
names = fieldnames(limits);
for i = 1:numel(names)
  sequence = load(fullfile(dataFolder, [names{i}, '.mat']));
  [shapes, info] = reconstructShape(sequence.W, 5, 'Display', 'off');
  e3d = reconstructionError(shapes, sequence.S);
  fprintf('%s: e3D %.4f (limit %.3f), %d iterations, %s start\n', names{i}, e3d, limits.(names{i}), ...
          info.iterations, info.start);
  assert(info.converged, '%s did not converge', names{i});
  assert(strcmp(info.start, 'nonrigid'));
  assert(e3d < limits.(names{i}), '%s: e3D %.4f above %.3f', names{i}, e3d, limits.(names{i}));
end
