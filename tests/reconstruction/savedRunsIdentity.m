% The reconstruction gives the same bits as the saved runs: pickup at K = 3
% (the coarse-to-fine and the direct path, the accelerated alternating
% steps and the quasi-Newton steps of every stage, the stop on the shapes,
% the steady camera's frame) and drink at K = 0 (the rigid fit).
% A change that reorganises the code without changing the method keeps
% every shape and quaternion to the last bit; one that changes results must
% save the runs anew (see the end of this file) and say why.
%
% The saved runs were made with one BLAS thread and OpenBLAS's Haswell
% kernels (OPENBLAS_CORETYPE=Haswell, set for this test), since another
% kernel sums in another order.
dataFolder = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data');
saved = load(fullfile(fileparts(mfilename('fullpath')), 'reference', 'savedRuns.mat'));
cases = {'pickupK3', 'pickup', 3; 'drinkK0', 'drink', 0};
for c = 1:size(cases, 1)
  sequence = load(fullfile(dataFolder, [cases{c, 2}, '.mat']));
  [shapes, info] = reconstructShape(sequence.W, cases{c, 3}, 'Display', 'off');
  savedRun = saved.(cases{c, 1});
  fprintf('%s: %d iterations (saved %d), max shape difference %g\n', cases{c, 1}, info.iterations, ...
          savedRun.iterations, max(abs(shapes(:) - savedRun.shapes(:))));
  assert(info.iterations == savedRun.iterations, '%s: %d iterations, saved %d', cases{c, 1}, info.iterations, savedRun.iterations);
  assert(isequal(shapes, savedRun.shapes), '%s: the shapes differ from the saved run', cases{c, 1});
  assert(isequal(info.quaternions, savedRun.quaternions), '%s: the quaternions differ from the saved run', cases{c, 1});
end

% To save the runs anew, from the project's root with the build on the path:
%   OPENBLAS_CORETYPE=Haswell OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('build/toolbox'); ..."
% with, for each case, the call above and
%   pickupK3 = struct('shapes', shapes, 'quaternions', info.quaternions, 'iterations', info.iterations);
% then save('-v7', 'tests/reconstruction/reference/savedRuns.mat', 'pickupK3', 'drinkK0').
