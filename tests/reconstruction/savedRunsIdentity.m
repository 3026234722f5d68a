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
% kernel sums in another order. The same kernels still round differently
% on another processor: savedRuns.mat was made on an Intel machine,
% savedRunsAmdEpyc.mat on an AMD EPYC one (pickup at K = 3 takes 811 and
% 524 iterations there). The run must match one of the sets in every case.
dataFolder = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data');
referenceFolder = fullfile(fileparts(mfilename('fullpath')), 'reference');
sets = {'savedRuns.mat', 'savedRunsAmdEpyc.mat'};
cases = {'pickupK3', 'pickup', 3; 'drinkK0', 'drink', 0};
runs = cell(size(cases, 1), 1);
for c = 1:size(cases, 1)
  sequence = load(fullfile(dataFolder, [cases{c, 2}, '.mat']));
  [shapes, info] = reconstructShape(sequence.W, cases{c, 3}, 'Display', 'off');
  runs{c} = struct('shapes', shapes, 'quaternions', info.quaternions, 'iterations', info.iterations);
end
matched = '';
for s = 1:numel(sets)
  saved = load(fullfile(referenceFolder, sets{s}));
  same = true;
  for c = 1:size(cases, 1)
    savedRun = saved.(cases{c, 1});
    run = runs{c};
    fprintf('%s against %s: %d iterations (saved %d), max shape difference %g\n', cases{c, 1}, sets{s}, ...
            run.iterations, savedRun.iterations, max(abs(run.shapes(:) - savedRun.shapes(:))));
    same = same && run.iterations == savedRun.iterations && isequal(run.shapes, savedRun.shapes) && ...
           isequal(run.quaternions, savedRun.quaternions);
  end
  if same && isempty(matched)
    matched = sets{s};
  end
end
assert(~isempty(matched), 'the runs match none of the saved sets (%s)', strjoin(sets, ', '));
fprintf('every case has the bits of %s\n', matched);

% To save the runs anew, from the project's root with the build on the path:
%   OPENBLAS_CORETYPE=Haswell OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('build/toolbox'); ..."
% with, for each case, the call above and
%   pickupK3 = struct('shapes', shapes, 'quaternions', info.quaternions, 'iterations', info.iterations);
% then save('-v7', 'tests/reconstruction/reference/savedRuns.mat', 'pickupK3', 'drinkK0'), on
% each kind of machine (the file of its kind).
