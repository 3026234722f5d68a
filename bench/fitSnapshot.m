function fitSnapshot(file)
%FITSNAPSHOT Saves what fourteen reconstructShape calls return, to compare builds bit for bit.
%   fitSnapshot(FILE) runs the reconstructShape on the path on a fixed set
%   of calls and saves their shapes and info (all but info.timing) in FILE
%   (`results`, a cell array, one struct with fields shapes and info per
%   call). Run it once per build, each in its own octave-cli process, then
%   compare the two files with compareSnapshots. The calls: pickup at
%   K = 0, 3 and 5; drink at K = 3; a synthetic body before a fixed camera
%   and under an eighth of a turn (syntheticTracks, three modes) at K = 3
%   and 0; pickup with a seventh of its entries missing at K = 3; pickup
%   with the alternating solver; drink's first 200 frames at K = 2 with all
%   modes at once; pickup with 'DepthPrior' 4; the fixed camera with
%   'Search'; the missing entries with 'DepthPrior' 1; and the turning body
%   with an output function. Run from bench/, with the data in ../data:
%
%     OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('OLD/toolbox'); cd bench; fitSnapshot('/tmp/old.mat')"
%     OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath('NEW/toolbox'); cd bench; fitSnapshot('/tmp/new.mat')"
%     octave-cli --eval "cd bench; compareSnapshots('/tmp/old.mat', '/tmp/new.mat')"
%
%   See also compareSnapshots, syntheticTracks.
here = fileparts(mfilename('fullpath'));
d = load(fullfile(here, '..', 'data', 'drink.mat'));
p = load(fullfile(here, '..', 'data', 'pickup.mat'));
state = warning('off', 'all');
Wf = syntheticTracks('Seed', 1, 'Deformation', 0.3, 'Turn', 0, 'Modes', 3);
Wt = syntheticTracks('Seed', 1, 'Deformation', 0.3, 'Turn', pi / 8, 'Modes', 3);
Wm = p.W;
F = size(Wm, 1) / 2;
gone = mod((1:F)' * 3 + (1:size(Wm, 2)) * 5, 7) == 3;
Wm(kron(gone, [1; 1]) > 0) = NaN;
calls = {{p.W, 0}, {p.W, 3}, {p.W, 5}, {d.W, 3}, {Wf, 3}, {Wt, 3}, {Wt, 0}, {Wm, 3}, ...
         {p.W, 3, 'Solver', 'alternating'}, {d.W(1:400, :), 2, 'CoarseToFine', false}, ...
         {p.W, 3, 'DepthPrior', 4}, {Wf, 3, 'Search', true}, {Wm, 2, 'DepthPrior', 1}, ...
         {Wt, 3, 'OutputFcn', @(shapes, s) []}};
results = cell(size(calls));
for i = 1:numel(calls)
  c = calls{i};
  [shapes, info] = reconstructShape(c{:}, 'Display', 'off');
  results{i} = struct('shapes', shapes, 'info', rmfield(info, 'timing'));
  fprintf('%2d: %d iterations, converged %d, log-likelihood %.6f\n', i, info.iterations, info.converged, ...
          info.logLikelihood);
end
warning(state);
save(file, 'results', '-v7');
end
