% Reconstruction of the two shipped motion-capture sequences from their
% tracks alone.  pickup at K = 3 reaches its fixed point with e3D within
% 0.05; drink at K = 3 is within 0.02 after at most 3000 iterations at each
% mode count (it converges later; the benchmark runs it to the end); and
% pickup at K = 1, where the iteration lands far from the truth, is either
% no worse than the rigid reconstruction or flagged as implausible, never
% reported as converged when it is wrong. pickup's true shapes seen by one
% fixed camera (no turn shows their depth): the rigid fit and the fit at
% K = 3 are both flagged, and K = 3 is no worse than the rigid fit.
dataFolder = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data');
pickup = load(fullfile(dataFolder, 'pickup.mat'));
drink = load(fullfile(dataFolder, 'drink.mat'));

[shapes, info] = reconstructShape(pickup.W, 3, 'Display', 'off');
e3d = reconstructionError(shapes, pickup.S);
fprintf('pickup K = 3: e3D %.4f, %d iterations, depth excess %.3g\n', e3d, info.iterations, info.depthExcess);
assert(info.converged, 'pickup K = 3 did not converge');
assert(e3d < 0.05, 'pickup K = 3: e3D %.4f above 0.05', e3d);

warningState = warning('off', 'reconstructShape:notConverged');
[shapes, info] = reconstructShape(drink.W, 3, 'Display', 'off', 'MaxIterations', 3000);
warning(warningState);
e3d = reconstructionError(shapes, drink.S);
fprintf('drink K = 3: e3D %.4f after %d iterations\n', e3d, info.iterations);
assert(e3d < 0.02, 'drink K = 3: e3D %.4f above 0.02', e3d);

rigid = reconstructionError(reconstructShape(pickup.W, 0, 'Display', 'off'), pickup.S);
warningState = warning('off', 'reconstructShape:implausibleDepth');
[shapes, info] = reconstructShape(pickup.W, 1, 'Display', 'off');
warning(warningState);
e3d = reconstructionError(shapes, pickup.S);
fprintf('pickup K = 1: e3D %.4f (rigid %.4f), converged %d, depth excess %.3g\n', e3d, rigid, info.converged, info.depthExcess);
assert(e3d <= rigid || (~info.converged && info.depthExcess > 1.5), ...
       'pickup K = 1: e3D %.4f, worse than the rigid %.4f, reported as converged', e3d, rigid);

F = size(pickup.S, 1) / 3;
fixedCamera = pickup.S(sort([3 * (1:F) - 2, 3 * (1:F) - 1]), :);
warningState = warning('off', 'all');
Ks = [0, 3];
errors = zeros(size(Ks));
for c = 1:numel(Ks)
  lastwarn('');
  warning('on', 'reconstructShape:implausibleDepth');
  [shapes, info] = reconstructShape(fixedCamera, Ks(c), 'Display', 'off');
  warning('off', 'all');
  [~, id] = lastwarn();
  errors(c) = reconstructionError(shapes, pickup.S);
  fprintf('pickup before a fixed camera, K = %d: e3D %.4f, converged %d, depth excess %.3g\n', Ks(c), errors(c), ...
          info.converged, info.depthExcess);
  assert(~info.converged && strcmp(id, 'reconstructShape:implausibleDepth'), ...
         'pickup before a fixed camera, K = %d: converged %d, warning ''%s''', Ks(c), info.converged, id);
end
warning(warningState);
assert(errors(2) <= errors(1), 'pickup before a fixed camera: K = 3 (e3D %.4f) worse than K = 0 (%.4f)', errors(2), ...
       errors(1));
