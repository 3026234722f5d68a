% iterationBench: where the time of one iteration goes, in reconstructShape
% and in the rigid-start scheme of the sheet example (rigidStartScheme), on
% the drink sequence in data/ at K = 3.
%
% reconstructShape's info.timing gives the seconds of each step summed over
% all iterations of all stages, and info.history's last column the seconds of
% each iteration; divided by the iterations, per iteration:
%   posterior   the coefficients' posterior (modeSmoother under the temporal
%               prior, the default)
%   basis       the exact basis solve (basisExact)
%   rotations   the rotation step: the expected shapes and their projection,
%               rotationSweep (the sweep over all frames and the one-frame
%               calls of the frames it left worse off), the frames' costs and
%               camera rows
%   rest        the iteration's time less those three: the noise variance,
%               the temporal coefficient's update, the translations, the RMS
%               and the stop's estimate
% and, once per run, the start, and what lies outside the iterations (the
% new modes' starts and the final posterior): total - start - the iterations.
% rigidStartScheme's phases are timed the same way (posterior and noise
% residual in interpreted loops, the expected shapes, rotationSweep, the
% camera rows and reprojection residual, basisSolve).
%
% It prints the two ratios that matter:
%   - reconstructShape's rest against its three compiled steps (posterior,
%     basis, rotations; the rotation step counted whole, with the
%     interpreted work around rotationSweep) (target: at most 0.5);
%   - the older scheme's time per iteration against reconstructShape's
%     (target: at least 5).
% reconstructShape is timed with all K modes at once ('CoarseToFine', false):
% by default it also runs the path over 1, ..., K modes, and info.timing then
% sums over both paths while info.history holds the kept path's iterations
% alone. The default call is timed whole besides. The two schemes run
% different numbers of iterations (reconstructShape to its fixed point; the
% older scheme stops after 100), so the whole runs' seconds are printed but
% not compared.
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
  % One path only: with CoarseToFine both paths run and info.timing sums
  % over both, while info.history and info.iterations hold the kept one's.
  [shapes, candidate] = reconstructShape(loaded.W, K, 'Display', 'off', 'CoarseToFine', false);
  perIteration = sum(candidate.history(:, end)) / candidate.iterations;
  if perIteration < newPerIteration
    newPerIteration = perIteration;
    info = candidate;
    newE3d = reconstructionError(shapes, loaded.S);
  end
end
% The default call, both paths, for its whole time.
defaultStart = tic();
[~, defaultInfo] = reconstructShape(loaded.W, K, 'Display', 'off');
defaultSeconds = toc(defaultStart);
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
iterationSeconds = sum(info.history(:, end));
posterior = 1000 * t.posterior / n;
solve = 1000 * t.basis / n;
rotations = 1000 * t.rotations / n;
iterationTime = 1000 * iterationSeconds / n;
rest = iterationTime - posterior - solve - rotations;
outsideIterations = t.total - t.start - iterationSeconds;

% rigidStartScheme, ms per iteration.
o = oldInfo.timing;
m = oldInfo.iterations;
oldSweep = 1000 * o.rotationSweep / m;
oldSolve = 1000 * o.basisSolve / m;
oldPosterior = 1000 * o.posterior / m;
oldResidual = 1000 * o.residual / m;
oldShapes = 1000 * o.shapes / m;
oldRows = 1000 * o.cameraRows / m;
oldIterationTime = 1000 * oldPerIteration;
oldRest = oldIterationTime - oldSweep - oldSolve - oldPosterior - oldResidual - oldShapes - oldRows;

stageText = sprintf(' %d', info.stages(:, 5));
fprintf('\nreconstructShape: %d iterations (per stage:%s), converged %d, start %.2f s, e3D %.4f\n', ...
        n, stageText, info.converged, t.start, newE3d);
fprintf('rigid-start scheme: %d iterations, converged %d, start %.2f s, e3D %.4f\n', ...
        m, oldInfo.converged, oldInfo.start, oldE3d);
fprintf('\nms per iteration                                  reconstructShape   rigid-start scheme\n');
fprintf('  coefficient posterior                           %10.2f         %10.2f   (modeSmoother / interpreted loop)\n', ...
        posterior, oldPosterior);
fprintf('  noise residual                                           -         %10.2f   (interpreted loop)\n', oldResidual);
fprintf('  basis                                           %10.2f         %10.2f   (basisExact / basisSolve)\n', ...
        solve, oldSolve);
fprintf('  rotation step                                   %10.2f         %10.2f   (all of it / rotationSweep alone)\n', ...
        rotations, oldSweep);
fprintf('  expected shapes                                          -         %10.2f   (in the rotation step / on its own)\n', ...
        oldShapes);
fprintf('  camera rows and costs                                    -         %10.2f   (in the rotation step / on its own)\n', ...
        oldRows);
fprintf('  rest                                            %10.2f         %10.2f\n', rest, oldRest);
fprintf('  whole iteration                                 %10.2f         %10.2f\n', iterationTime, oldIterationTime);
fprintf('  (reconstructShape outside its iterations: %.2f s, the new modes'' starts and the final posterior)\n', ...
        outsideIterations);

compiled = posterior + solve + rotations;
fprintf('\nreconstructShape''s rest against its posterior, basis and rotation steps (target <= 0.5):\n');
fprintf('  %.2f / %.2f = %.3f: %s\n', rest, compiled, rest / compiled, metText{(rest / compiled <= 0.5) + 1});
fprintf('  (rigid-start scheme, outside rotationSweep and basisSolve against those two: %.2f / %.2f = %.3f)\n', ...
        oldIterationTime - oldSweep - oldSolve, oldSweep + oldSolve, ...
        (oldIterationTime - oldSweep - oldSolve) / (oldSweep + oldSolve));
fprintf('older scheme''s iteration against reconstructShape''s (target >= 5): %.2f / %.2f = %.2f: %s\n', ...
        oldIterationTime, iterationTime, oldIterationTime / iterationTime, ...
        metText{(oldIterationTime / iterationTime >= 5) + 1});
fprintf('whole runs: reconstructShape %.1f s (%d iterations, all modes at once), rigid-start scheme %.1f s (%d iterations)\n', ...
        t.total, n, oldInfo.seconds, m);
fprintf('reconstructShape''s default call (both paths): %.1f s, %d iterations on the kept %s path, converged %d\n', ...
        defaultSeconds, defaultInfo.iterations, defaultInfo.path, defaultInfo.converged);
