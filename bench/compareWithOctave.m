% compareWithOctave: the two modules side by side with what an Octave user
% would otherwise run, on the same data in one run.
%
%   basisSolve     against Octave's own best for the same normal equations:
%                  a vectorised sparse build (octaveBasisSystem) followed by
%                  A\b, or by pcg with basisSolve's tolerance and iteration
%                  limit (octaveBasisSolve), at P = 100 ... 2000 points and
%                  K = 3 ... 10 modes.
%   rotationSweep  against the same sweep written in plain Octave loops
%                  (octaveRotationSweep), at a small size.
%
% Prints a table of times (the best of a few runs for anything fast), the
% ratio of Octave's time to the module's, and how far the results agree, and
% writes a PNG of time against P where the gnuplot toolkit works (set pngFile
% before running to choose the file; default compareWithOctave.png in
% tempdir).
%
% Run from the project's root, after building:
%   octave-cli --eval "addpath(fullfile(pwd, 'build', 'toolbox')); cd bench; compareWithOctave"

basisSizes = [100, 3, 200; 500, 5, 300; 1000, 5, 200; 2000, 10, 100];   % P, K, F
rotationSizes = [20, 50; 50, 50; 200, 50];                             % P, F

rand('state', 5);
randn('state', 5);
fprintf('compareWithOctave: %s, Octave %s\n', datestr(now()), version());

% ---------------------------------------------------------------- basisSolve
fprintf('\nbasisSolve against a vectorised sparse build + A\\b, and + pcg (times in ms)\n');
fprintf('%6s %3s %4s %7s | %10s | %9s %10s %7s | %10s %7s | %10s %10s\n', ...
        'P', 'K', 'F', 'n', 'basisSolve', 'build', 'build+A\b', 'ratio', 'build+pcg', 'ratio', ...
        'diff A\b', 'diff pcg');
basisTimes = zeros(size(basisSizes, 1), 3);
for s = 1:size(basisSizes, 1)
  P = basisSizes(s, 1);
  K = basisSizes(s, 2);
  F = basisSizes(s, 3);
  n = 3 * P * (K + 1);

  % A problem with a true basis, random cameras, uncertain coefficients and
  % a little image noise.
  H = randn(3 * P, K + 1);
  coeffMeans = randn(K, F);
  coeffMoments = zeros(F * K, K);
  cameraRows = zeros(2 * F, 3);
  u = zeros(F, P);
  v = zeros(F, P);
  for f = 1:F
    [R, ~] = qr(randn(3));
    cameraRows([f, F + f], :) = R(1:2, :);
    z = coeffMeans(:, f);
    L = 0.1 * randn(K);
    coeffMoments((f - 1) * K + (1:K), :) = z * z' + L * L';
    image = R(1:2, :) * reshape(H * [1; z + L * randn(K, 1)], 3, P) + 0.01 * randn(2, P);
    u(f, :) = image(1, :);
    v(f, :) = image(2, :);
  end

  [moduleTime, x] = bestTime(@() basisSolve(u, v, coeffMeans, coeffMoments, cameraRows));
  [buildTime, A, b] = bestTime(@() octaveBasisSystem(u, v, coeffMeans, coeffMoments, cameraRows));
  [directTime, xDirect] = bestTime(@() octaveBasisSolve('direct', u, v, coeffMeans, coeffMoments, cameraRows));
  [pcgTime, xPcg] = bestTime(@() octaveBasisSolve('pcg', u, v, coeffMeans, coeffMoments, cameraRows));
  basisTimes(s, :) = [moduleTime, directTime, pcgTime];
  fprintf('%6d %3d %4d %7d | %10.2f | %9.2f %10.2f %6.1fx | %10.2f %6.1fx | %10.1e %10.1e\n', ...
          P, K, F, n, 1e3 * moduleTime, 1e3 * buildTime, 1e3 * directTime, directTime / moduleTime, ...
          1e3 * pcgTime, pcgTime / moduleTime, norm(x - xDirect) / norm(xDirect), ...
          norm(xPcg - xDirect) / norm(xDirect));
end
fprintf('diff: ||x - x_A\\b|| / ||x_A\\b||, x from basisSolve (diff A\\b) or from pcg (diff pcg)\n');

% ------------------------------------------------------------- rotationSweep
fprintf('\nrotationSweep against the same sweep in plain Octave loops (times in ms)\n');
fprintf('%6s %4s | %13s | %13s %9s | %10s %10s\n', 'P', 'F', 'rotationSweep', 'Octave loops', 'ratio', ...
        'max |dQ|', 'max |dcost|');
rotationTimes = zeros(size(rotationSizes, 1), 2);
for s = 1:size(rotationSizes, 1)
  P = rotationSizes(s, 1);
  F = rotationSizes(s, 2);
  % Unit-size shapes seen by a smoothly turning camera, with a little noise;
  % starts near the truth.
  S = randn(3, P, F) / sqrt(P);
  W = zeros(2, P, F);
  Q0 = zeros(4, F);
  for f = 1:F
    half = 0.02 * f;
    q = [cos(half); sin(half) * [0.48; 0.6; 0.64]];
    Q0(:, f) = q + 0.05 * randn(4, 1);
    q = q / norm(q);
    R = [q(1)^2 + q(2)^2 - q(3)^2 - q(4)^2, 2 * (q(2) * q(3) - q(1) * q(4)), 2 * (q(2) * q(4) + q(1) * q(3));
         2 * (q(2) * q(3) + q(1) * q(4)), q(1)^2 - q(2)^2 + q(3)^2 - q(4)^2, 2 * (q(3) * q(4) - q(1) * q(2))];
    W(:, :, f) = R * S(:, :, f) + 0.001 * randn(2, P) / sqrt(P);
  end
  [moduleTime, Q, costs] = bestTime(@() rotationSweep(W, S, Q0));
  started = tic();
  [Qloops, costsLoops] = octaveRotationSweep(W, S, Q0);
  loopTime = toc(started);
  rotationTimes(s, :) = [moduleTime, loopTime];
  fprintf('%6d %4d | %13.3f | %13.1f %8.0fx | %10.1e %10.1e\n', P, F, 1e3 * moduleTime, 1e3 * loopTime, ...
          loopTime / moduleTime, max(abs(Q(:) - Qloops(:))), max(abs(costs - costsLoops)));
end
fprintf('dQ, dcost: differences between the two implementations'' quaternions and costs\n');

% ---------------------------------------------------------------- the figure
if ~exist('pngFile', 'var')
  pngFile = fullfile(tempdir(), 'compareWithOctave.png');
end
written = false;
if exist('OCTAVE_VERSION', 'builtin') ~= 0 && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
  saved = warning();
  warning('off', 'all');
  try
    h = figure('visible', 'off', '__graphics_toolkit__', 'gnuplot');   % for this figure only
    set(h, 'PaperUnits', 'inches', 'PaperPosition', [0, 0, 11, 6.5]);
    subplot(1, 2, 1);
    loglog(basisSizes(:, 1), 1e3 * basisTimes(:, 1), 'bo-', basisSizes(:, 1), 1e3 * basisTimes(:, 2), 'rs-', ...
           basisSizes(:, 1), 1e3 * basisTimes(:, 3), 'g^-');
    legend('basisSolve', 'sparse build + A\\b', 'sparse build + pcg', 'location', 'northwest');
    xlabel('points P (K and F as in the table)');
    ylabel('ms');
    title('basisSolve');
    subplot(1, 2, 2);
    loglog(rotationSizes(:, 1), 1e3 * rotationTimes(:, 1), 'bo-', rotationSizes(:, 1), 1e3 * rotationTimes(:, 2), 'rs-');
    legend('rotationSweep', 'Octave loops', 'location', 'east');
    xlabel(sprintf('points P (F = %d)', rotationSizes(1, 2)));
    ylabel('ms');
    title('rotationSweep');
    print(h, pngFile, '-dpngcairo', '-r80');
    close(h);
    written = exist(pngFile, 'file') == 2;
  catch err
    fprintf('no figure: %s\n', err.message);
  end
  warning(saved);
end
if written
  fprintf('\nfigure written to %s\n', pngFile);
else
  fprintf('\nno figure written (it needs Octave''s gnuplot toolkit: Debian''s gnuplot-nox)\n');
end
