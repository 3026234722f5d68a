% iterationBench: where the time of one iteration goes, in reconstructShape
% and in the rigid-start scheme of the sheet example (rigidStartScheme), on
% the drink sequence in data/ at K = 3.
%
% reconstructShape's info.timing, divided by its iterations, gives per
% iteration:
%   the two modules the scheme is built around
%     rotationSweep   the sweep call over all frames
%     basisSolve
%   the rotation step's loop of one-frame rotationSweep calls (frames the
%     sweep left worse off descend again from their own rotation): module
%     time and the interpreted loop around it together, on a line of its own;
%     beside it the time of that many one-frame calls made back to back on
%     pre-sliced frames, which is about the module's share
%   everything else
%     modePosterior   the coefficient posterior (a module of its own)
%     rotationOther   the rest of the rotation step (costs, comparisons,
%                     camera rows)
%     rest            total - start - all of the above: the translations,
%                     the RMS, the expected shapes, the bookkeeping
% rigidStartScheme's phases are timed the same way (posterior and noise
% residual in interpreted loops, the expected shapes, rotationSweep, the
% camera rows and reprojection residual, basisSolve).
%
% It prints the two ratios that matter:
%   - everything outside rotationSweep and basisSolve against those two
%     (target: at most 0.5), once with the one-frame calls counted as
%     rotationSweep time and once counted as outside;
%   - the older scheme's time per iteration against reconstructShape's
%     (target: at least 5).
% Each scheme runs `repeats` times (default 2) and the run with the shortest
% time per iteration is kept: the machine may be shared.  Set `repeats`,
% `sequence` or `modes` (the mode count) before running to change them.
%
% Run from the project's root, after building:
%   OPENBLAS_NUM_THREADS=1 octave-cli --eval "addpath(fullfile(pwd,'build','toolbox')); cd bench; iterationBench"

if ~exist('sequence', 'var')
  sequence = 'drink';
end
if exist('modes', 'var')
  K = modes;
else
  K = 3;
end
if ~exist('repeats', 'var')
  repeats = 2;
end
benchFolder = fileparts(mfilename('fullpath'));
addpath(fullfile(benchFolder, '..', 'examples'));     % the rigid-start scheme's helpers
loaded = load(fullfile(benchFolder, '..', 'data', [sequence, '.mat']));
F = size(loaded.W, 1) / 2;
P = size(loaded.W, 2);
metText = {'MISSED', 'met'};
fprintf('iterationBench: %s, Octave %s; %s (F = %d, P = %d), K = %d, best of %d runs\n', ...
        datestr(now()), version(), sequence, F, P, K, repeats);

warningState = warning('off', 'reconstructShape:notConverged');
newPerIteration = Inf;
for run = 1:repeats
  [shapes, candidate] = reconstructShape(loaded.W, K, 'Display', 'off');
  t = candidate.timing;
  perIteration = (t.total - t.start) / candidate.iterations;
  if perIteration < newPerIteration
    newPerIteration = perIteration;
    info = candidate;
    newE3d = reconstructionError(shapes, loaded.S);
  end
end
warning(warningState);
oldPerIteration = Inf;
for run = 1:repeats
  [shapes, candidate] = rigidStartScheme(loaded.W, K, 100, 1e-4);
  perIteration = candidate.timing.total / candidate.iterations;
  if perIteration < oldPerIteration
    oldPerIteration = perIteration;
    oldInfo = candidate;
    oldE3d = reconstructionError(shapes, loaded.S);
  end
end

% reconstructShape, ms per iteration.
t = info.timing;
n = info.iterations;
sweep = 1000 * t.rotationSweep / n;
solve = 1000 * t.basisSolve / n;
ownLoop = 1000 * t.ownDescents / n;
posterior = 1000 * t.modePosterior / n;
rotationOther = 1000 * t.rotationOther / n;
rest = 1000 * (t.total - t.start - t.modePosterior - t.basisSolve - t.rotationSweep - ...
               t.ownDescents - t.rotationOther) / n;
iterationTime = 1000 * newPerIteration;
callsPerIteration = mean(info.history(:, 4)) * F;

% The module's share of the one-frame loop: as many one-frame calls, back to
% back, on frames sliced beforehand (the final shapes and centred tracks of
% the first frames, each frame scaled to unit size, every call starting from
% the frame's final rotation, as the loop starts from the frame's own).
frames = min(F, 200);
W = permute(reshape(loaded.W, 2, F, P), [1, 3, 2]);
frameTracks = cell(1, frames);
frameShapes = cell(1, frames);
frameStarts = cell(1, frames);
for f = 1:frames
  frameTracks{f} = (W(:, :, f) - repmat(info.translations(:, f), 1, P)) / sqrt(sum(sum(W(:, :, f) .^ 2)));
  frameShapes{f} = info.basis(:, :, 1) + reshape(reshape(info.basis(:, :, 2:end), 3 * P, K) * info.coefficients(:, f), 3, P);
  frameShapes{f} = frameShapes{f} / sqrt(sum(sum(W(:, :, f) .^ 2)));
  frameStarts{f} = info.quaternions(:, f);              % as in the loop: the frame's own rotation
end
best = Inf;
for trial = 1:3
  clock = tic;
  for f = 1:frames
    q = rotationSweep(frameTracks{f}, frameShapes{f}, frameStarts{f}); %#ok<NASGU>
  end
  best = min(best, toc(clock) / frames);
end
callModule = 1000 * best * callsPerIteration;

% rigidStartScheme, ms per iteration.
o = oldInfo.timing;
m = oldInfo.iterations;
oldSweep = 1000 * o.rotationSweep / m;
oldSolve = 1000 * o.basisSolve / m;
oldPosterior = 1000 * o.posterior / m;
oldResidual = 1000 * o.residual / m;
oldShapes = 1000 * o.shapes / m;
oldRows = 1000 * o.cameraRows / m;
oldRest = 1000 * o.total / m - oldSweep - oldSolve - oldPosterior - oldResidual - oldShapes - oldRows;
oldIterationTime = 1000 * oldPerIteration;

fprintf('\nreconstructShape: %d iterations, converged %d, start %.2f s, e3D %.4f\n', ...
        n, info.converged, t.start, newE3d);
fprintf('rigid-start scheme: %d iterations, converged %d, start %.2f s, e3D %.4f\n', ...
        m, oldInfo.converged, oldInfo.start, oldE3d);
fprintf('\nms per iteration                                  reconstructShape   rigid-start scheme\n');
fprintf('  rotationSweep, the sweep over all frames        %10.2f         %10.2f\n', sweep, oldSweep);
fprintf('  basisSolve                                      %10.2f         %10.2f\n', solve, oldSolve);
fprintf('  one-frame rotationSweep calls, loop + module    %10.2f                  -\n', ownLoop);
fprintf('    (%.1f calls per iteration; the same number of calls back to back: %.2f ms)\n', ...
        callsPerIteration, callModule);
fprintf('  coefficient posterior                           %10.2f         %10.2f   (modePosterior / interpreted loop)\n', ...
        posterior, oldPosterior);
fprintf('  noise residual                                           -         %10.2f   (interpreted loop)\n', oldResidual);
fprintf('  expected shapes                                          -         %10.2f\n', oldShapes);
fprintf('  rest of the rotation step                       %10.2f         %10.2f   (camera rows, costs)\n', ...
        rotationOther, oldRows);
fprintf('  rest                                            %10.2f         %10.2f\n', rest, oldRest);
fprintf('  whole iteration                                 %10.2f         %10.2f\n', iterationTime, oldIterationTime);

modules = sweep + solve;
outside = posterior + rotationOther + rest;
fprintf('\noutside rotationSweep and basisSolve, against those two (target <= 0.5):\n');
fprintf('  one-frame calls counted as rotationSweep: %.2f / %.2f = %.3f: %s\n', outside, modules + ownLoop, ...
        outside / (modules + ownLoop), metText{(outside / (modules + ownLoop) <= 0.5) + 1});
fprintf('  one-frame calls counted as outside:       %.2f / %.2f = %.3f: %s\n', outside + ownLoop, modules, ...
        (outside + ownLoop) / modules, metText{((outside + ownLoop) / modules <= 0.5) + 1});
fprintf('  (rigid-start scheme: %.2f / %.2f = %.3f)\n', oldIterationTime - oldSweep - oldSolve, ...
        oldSweep + oldSolve, (oldIterationTime - oldSweep - oldSolve) / (oldSweep + oldSolve));
fprintf('older scheme''s iteration against reconstructShape''s (target >= 5): %.2f / %.2f = %.2f: %s\n', ...
        oldIterationTime, iterationTime, oldIterationTime / iterationTime, ...
        metText{(oldIterationTime / iterationTime >= 5) + 1});
fprintf('whole runs: reconstructShape %.1f s (%d iterations), rigid-start scheme %.1f s (%d iterations)\n', ...
        t.total, n, oldInfo.seconds, m);
