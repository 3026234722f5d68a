function [shapes, info] = reconstructShape(W, K, varargin)
%RECONSTRUCTSHAPE  Deforming 3-D shape and camera motion from 2-D tracks.
%   SHAPES = RECONSTRUCTSHAPE(W, K) reconstructs the 3-D shape of every frame
%   of a deforming object from its tracked 2-D points, seen by an
%   orthographic camera, with a mean shape and K deformation modes.
%   [SHAPES, INFO] = RECONSTRUCTSHAPE(W, K, Name, Value, ...) sets options
%   and returns the camera motion, the shape basis and the fit.
%
%   Inputs:
%     W   2 x P x F image points, W(:, p, f) = point p in frame f; or
%         2F x P with frame f in rows 2f-1 and 2f. Any units; the tracks
%         need not be centred (each frame's image translation is estimated).
%         NaN marks a point not seen in a frame (if either coordinate is
%         NaN, the point counts as missing in that frame).
%     K   number of deformation modes, a non-negative integer; 0 fits a
%         rigid shape. 3K may not exceed min(2F, P - 1).
%
%   Outputs:
%     SHAPES  3 x P x F, frame f's shape in camera-independent coordinates,
%             in W's units, centred on its points' mean. The depth of an
%             orthographic reconstruction is defined only up to a mirror
%             image: SHAPES may be the reflection of the true shapes.
%     INFO    struct with fields
%       quaternions    4 x F camera rotations, scalar part first (the camera
%                      rows of frame f are the first two rows of its matrix)
%       translations   2 x F image translation of every frame
%       basis          3 x P x (K+1): mean shape, then the K modes
%       coefficients   K x F posterior means of the mode coefficients;
%                      SHAPES(:, :, f) = basis(:, :, 1) + sum over k of
%                      coefficients(k, f) * basis(:, :, k + 1)
%       noiseVariance  image noise variance per coordinate, in W's units^2
%       iterations     iterations of the alternating scheme
%       converged      true when the tolerance was met in time
%       history        one row per iteration: [RMS reprojection error of
%                      the observed points in W's units, noise standard
%                      deviation, relative change of the RMS, fraction of
%                      frames that descended again from their own rotation,
%                      seconds]
%       start          'nonrigid', 'rigid' or 'given': how the rotations
%                      started
%       startCost      the non-rigid start's mean corrective cost (0..1;
%                      NaN for a rigid start)
%       missing        number of (point, frame) entries that were NaN
%       timing         seconds spent: start, modePosterior, basisSolve,
%                      rotationSweep (the sweep calls), ownDescents (the
%                      loops of one-frame rotationSweep calls),
%                      rotationOther (the rest of the rotation step), total
%
%   Options (name-value, names case-insensitive):
%     'MaxIterations'  at most this many iterations (default 1000)
%     'Tolerance'      converged when the RMS changes by less than this
%                      fraction in 3 iterations in a row (default 1e-4)
%     'Display'        'off', 'final' (default, one line) or 'iter' (one
%                      line per iteration)
%     'Start'          'auto' (default: non-rigid factorization when K > 0,
%                      else rigid), 'nonrigid' or 'rigid'
%     'Starts'         random starts of the non-rigid start's minimiser
%                      (default 10); the lowest is kept
%     'Seed'           seed of those starts (default 1); the host's random
%                      generators are neither used nor disturbed
%     'Quaternions'    4 x F starting rotations (scalar part first, as
%                      INFO.quaternions), e.g. from another run or from a
%                      calibrated camera; the factorization is then skipped
%                      and INFO.start is 'given'
%     'OutputFcn'      function called after every iteration as
%                      fcn(shapes, state), with state.iteration, .rms and
%                      .quaternions; its output is ignored
%
%   Method: the tracks are centred and scaled to unit size. The rotations
%   start from a rank-3(K+1) factorization: a corrective 3(K+1) x 3 matrix is
%   sought
%   under which every frame's motion is a scaled pair of orthonormal rows,
%   by a quasi-Newton minimisation from several starts. Then, until the fit
%   settles, the posterior of each frame's mode coefficients under a N(0, I)
%   prior (from the frame's observed points), BASISSOLVE for the basis, the
%   noise variance, ROTATIONSWEEP for the rotations and the translations.
%   Missing entries are filled with the model's prediction for the two
%   modules and are left out of everything else.
%
%   Errors (identifiers reconstructShape:<kind>): invalidInput (W not real,
%   full and numeric, or holding Inf; K not a non-negative integer; a bad
%   option), invalidShape (W's size; fewer than 2 frames or 3 points),
%   tooManyModes (3K above min(2F, P - 1)), underdetermined (a frame with
%   fewer than 2 observed points or a point observed in fewer than 2
%   frames), degenerate (no frame whose points span a plane in the image).
%   A run that ends at MaxIterations warns with
%   reconstructShape:notConverged.
%
%   Example (a shipped motion-capture sequence, in the toolbox's data folder):
%     data = load(fullfile(fileparts(which('reconstructShape')), '..', 'data', 'pickup.mat'));
%     [shapes, info] = reconstructShape(data.W, 5);
%     e3d = reconstructionError(shapes, data.S)   % about 0.04
%     plot3(shapes(1, :, 1), shapes(2, :, 1), shapes(3, :, 1), '.');
%
%   See also ROTATIONSWEEP, BASISSOLVE, MODEPOSTERIOR, RECONSTRUCTIONERROR.

  if nargin < 2
    error('reconstructShape:notEnoughInputs', 'reconstructShape needs the tracks W and the mode count K.');
  end
  options = parseOptions(varargin);
  [W, P, F] = framesFromTracks(W);
  K = checkModeCount(K, P, F);
  observed = reshape(~any(isnan(W), 1), P, F);    % P x F
  checkObservations(observed);
  missingCount = sum(~observed(:));
  started = tic;

  % Complete the tracks for the start (only when entries are missing), then
  % centre and scale them to unit size per frame.  The tracks of K + 1 basis
  % shapes (the mean and the modes) have rank 3(K + 1), capped by the rank
  % the centred tracks can have.
  basisShapes = min(K + 1, floor(min(2 * F, P - 1) / 3));
  [filledTracks, translations] = completeTracks(W, observed, 3 * basisShapes, 200);
  centred = filledTracks - repmat(reshape(translations, 2, 1, F), [1, P, 1]);
  observedPairs = reshape([observed(:)'; observed(:)'], 2, P, F);
  scale = sqrt(sum(centred(observedPairs) .^ 2) / nnz(observed) * P);
  if ~(scale > 0)
    error('reconstructShape:degenerate', ...
          'W shows no spread: in every frame all points coincide, so no shape can be reconstructed.');
  end
  centred = centred / scale;
  translations = translations / scale;
  tracks = reshape(permute(centred, [1, 3, 2]), 2 * F, P);

  % Rotations: given, or from a non-rigid factorization where the data
  % determine it, or from the rigid one.
  start = options.start;
  if ~isempty(options.quaternions)
    if ~isequal(size(options.quaternions), [4, F]) || ~all(isfinite(options.quaternions(:))) || ...
       any(sum(options.quaternions .^ 2, 1) == 0)
      error('reconstructShape:invalidInput', ...
            'Quaternions must be a 4 x F = 4 x %d array of finite, non-zero quaternions.', F);
    end
    start = 'given';
  end
  if strcmp(start, 'auto')
    if K > 0
      start = 'nonrigid';
    else
      start = 'rigid';
    end
  end
  startCost = NaN;
  rows = [];
  if strcmp(start, 'nonrigid') && basisShapes > 1
    [rows, startCost] = nonrigidStart(tracks, basisShapes, options.starts, options.seed);
    if isempty(rows) || ~all(isfinite(rows(:))) || ~(startCost < 0.5)
      rows = [];
      startCost = NaN;
    end
  end
  if isempty(rows) && isempty(options.quaternions)
    start = 'rigid';
    rows = rigidStart(tracks);
  end
  if isempty(options.quaternions)
    rows = repairRows(rows);
    if ~all(isfinite(rows(:)))
      error('reconstructShape:degenerate', ...
            'The tracks determine no camera rotation: every frame''s points lie on one line.');
    end
  end
  if isempty(options.quaternions)
    [rows, meanShape] = resolveSigns(rows, centred);
    Q = quaternionsFromRows(rows);
    cameraRows = cameraRowsFromQuaternions(Q);
  else
    Q = options.quaternions;
    cameraRows = cameraRowsFromQuaternions(Q);
    meanShape = rigidMeanShape(cameraRows(1:F, :), cameraRows(F + 1:end, :), centred);
  end
  [basis, noiseVariance] = initialBasis(centred, cameraRows, meanShape, K);
  order = sweepOrder(Q);
  sweeping = true;

  % The alternating scheme runs on the scaled tracks, missing entries NaN.
  Wn = W / scale;
  varianceFloor = 1e-14;            % the tracks have unit size here
  rmsFloor = 1e-9 / sqrt(P);
  observedCount = nnz(observed);
  missingEntries = find(~observedPairs);
  pointCounts = repmat(sum(observed, 1), 2, 1);
  history = zeros(0, 5);
  timing = struct('start', toc(started), 'modePosterior', 0, 'basisSolve', 0, ...
                  'rotationSweep', 0, 'ownDescents', 0, 'rotationOther', 0, 'total', 0);
  converged = false;
  settled = 0;
  previousRms = Inf;
  iteration = 0;
  showIterations = strcmp(options.display, 'iter');
  if showIterations
    fprintf('reconstructShape: %d points, %d frames, %d modes, %s start, %d missing entries\n', ...
            P, F, K, start, missingCount);
    fprintf(' iteration   RMS (W units)   noise std   rel. change   own frac.   seconds\n');
  end
  while iteration < options.maxIterations
    iteration = iteration + 1;
    iterationStart = tic;

    % Coefficient posterior and noise from the observed points; missing
    % entries filled with the prediction for the two modules.
    clock = tic;
    [coeffMeans, coeffMoments, residuals, filled] = ...
        modePosterior(Wn, cameraRows, basis, noiseVariance, translations);
    timing.modePosterior = timing.modePosterior + toc(clock);
    noiseVariance = max(sum(residuals) / (2 * observedCount), varianceFloor);
    u = reshape(filled(1, :, :), P, F)';
    v = reshape(filled(2, :, :), P, F)';
    clock = tic;
    basisVector = basisSolve(u, v, coeffMeans, coeffMoments, cameraRows);
    timing.basisSolve = timing.basisSolve + toc(clock);
    basis = reshape(basisVector, 3, P, K + 1);
    % The shapes' centroid and the translations trade off; keep the basis
    % centred so that the translations carry the image offsets.
    basis = basis - repmat(mean(basis, 2), [1, P, 1]);

    % Rotations for every frame's expected shape.
    frameShapes = expectedShapes(basis, coeffMeans);
    clock = tic;
    predicted = projectShapes(cameraRows, frameShapes);
    filled(missingEntries) = predicted(missingEntries);
    [Q, cameraRows, predicted, ownDescents, sweepSeconds] = ...
        refineRotations(filled, frameShapes, Q, cameraRows, predicted, order, sweeping);
    % Handing rotations along the sequence pays while the frames are far
    % from their own best rotations; once most frames gain more from their
    % own descent, that alone (F descents, not 11F - 10) goes on.
    sweeping = sweeping && ownDescents < F / 2;
    timing.rotationSweep = timing.rotationSweep + sweepSeconds(1);
    timing.ownDescents = timing.ownDescents + sweepSeconds(2);
    timing.rotationOther = timing.rotationOther + toc(clock) - sum(sweepSeconds);

    % Translations from the observed points' residuals.
    offsets = Wn - predicted;
    offsets(missingEntries) = 0;
    translations = reshape(sum(offsets, 2), 2, F) ./ pointCounts;
    offsets = bsxfun(@minus, offsets, reshape(translations, 2, 1, F));
    offsets(missingEntries) = 0;
    rms = sqrt(sum(offsets(:) .^ 2) / (2 * observedCount));

    change = abs(previousRms - rms) / max(rms, rmsFloor);
    previousRms = rms;
    history(end + 1, :) = [rms * scale, sqrt(noiseVariance) * scale, change, ownDescents / F, toc(iterationStart)]; %#ok<AGROW>
    if showIterations
      fprintf('%10d   %13.6g   %9.4g   %11.3g   %9.3f   %7.3f\n', iteration, history(end, :));
    end
    if ~isempty(options.outputFcn)
      state = struct('iteration', iteration, 'rms', rms * scale, 'quaternions', Q);
      options.outputFcn(scale * frameShapes, state);
    end
    if change < options.tolerance
      settled = settled + 1;
    else
      settled = 0;
    end
    if settled >= 3
      converged = true;
      break;
    end
  end

  if iteration == 0
    [coeffMeans, ~, ~, ~] = modePosterior(Wn, cameraRows, basis, noiseVariance, translations);
    frameShapes = expectedShapes(basis, coeffMeans);
    rms = NaN;
  end
  shapes = scale * frameShapes;
  timing.total = toc(started);
  info = struct('quaternions', Q, 'translations', scale * translations, ...
                'basis', scale * basis, 'coefficients', coeffMeans, ...
                'noiseVariance', noiseVariance * scale ^ 2, 'iterations', iteration, ...
                'converged', converged, 'history', history, 'start', start, ...
                'startCost', startCost, 'missing', missingCount, 'timing', timing);
  if ~converged && options.maxIterations > 0
    warning('reconstructShape:notConverged', ...
            'reconstructShape stopped at %d iterations before the RMS settled (last relative change %.3g, tolerance %.3g).', ...
            iteration, change, options.tolerance);
  end
  if ~strcmp(options.display, 'off')
    fprintf('reconstructShape: %s after %d iterations (%.1f s), %s start; reprojection RMS %.6g, noise std %.6g (W units)\n', ...
            conditionalText(converged, 'converged', 'not converged'), iteration, toc(started), start, ...
            rms * scale, sqrt(noiseVariance) * scale);
  end
end

function options = parseOptions(arguments)
% Name-value options, names case-insensitive; unknown names are errors.
  options = struct('maxIterations', 1000, 'tolerance', 1e-4, 'display', 'final', ...
                   'start', 'auto', 'starts', 10, 'seed', 1, 'outputFcn', [], 'quaternions', []);
  if mod(numel(arguments), 2) ~= 0
    error('reconstructShape:invalidInput', 'Options must come in name-value pairs.');
  end
  for i = 1:2:numel(arguments)
    name = arguments{i};
    value = arguments{i + 1};
    if ~ischar(name)
      error('reconstructShape:invalidInput', 'Option names must be text; argument %d is not.', i + 2);
    end
    switch lower(name)
      case 'maxiterations'
        options.maxIterations = wholeNumber(value, name, 0);
      case 'tolerance'
        if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~(value >= 0) || ~isfinite(value)
          error('reconstructShape:invalidInput', 'Tolerance must be a non-negative finite number.');
        end
        options.tolerance = double(value);
      case 'display'
        options.display = choice(value, name, {'off', 'final', 'iter'});
      case 'start'
        options.start = choice(value, name, {'auto', 'nonrigid', 'rigid'});
      case 'starts'
        options.starts = wholeNumber(value, name, 1);
      case 'seed'
        options.seed = wholeNumber(value, name, 0);
      case 'quaternions'
        if ~isnumeric(value) || ~isreal(value) || issparse(value)
          error('reconstructShape:invalidInput', 'Quaternions must be a real 4 x F array.');
        end
        options.quaternions = double(value);
      case 'outputfcn'
        if ~isempty(value) && ~isa(value, 'function_handle')
          error('reconstructShape:invalidInput', 'OutputFcn must be a function handle.');
        end
        options.outputFcn = value;
      otherwise
        error('reconstructShape:invalidInput', ...
              'Unknown option ''%s''; the options are MaxIterations, Tolerance, Display, Start, Starts, Seed, Quaternions and OutputFcn.', name);
    end
  end
end

function n = wholeNumber(value, name, smallest)
  if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~isfinite(value) || ...
     value ~= round(value) || value < smallest
    error('reconstructShape:invalidInput', '%s must be a whole number of at least %d.', name, smallest);
  end
  n = double(value);
end

function text = choice(value, name, allowed)
  if ~ischar(value) || ~any(strcmpi(value, allowed))
    error('reconstructShape:invalidInput', '%s must be one of: %s.', name, strjoin(allowed, ', '));
  end
  text = lower(value);
end

function [W, P, F] = framesFromTracks(W)
% W as 2 x P x F doubles, from that layout or 2F x P; refuses what is not
% real, full, finite-or-NaN numbers.
  if ~isnumeric(W) || ~isreal(W) || issparse(W)
    error('reconstructShape:invalidInput', 'W must be a real, full, numeric array.');
  end
  if ndims(W) == 3 && size(W, 1) == 2
    [~, P, F] = size(W);
  elseif ismatrix(W) && mod(size(W, 1), 2) == 0 && size(W, 1) > 2
    F = size(W, 1) / 2;
    P = size(W, 2);
    W = permute(reshape(W, 2, F, P), [1, 3, 2]);
  elseif ismatrix(W) && size(W, 1) == 2
    error('reconstructShape:invalidShape', 'W must hold at least 2 frames; it holds 1.');
  else
    error('reconstructShape:invalidShape', ...
          'W must be 2 x P x F or 2F x P (frame f in rows 2f-1 and 2f); it is %s.', ...
          strjoin(arrayfun(@num2str, size(W), 'UniformOutput', false), ' x '));
  end
  W = double(W);
  if any(isinf(W(:)))
    error('reconstructShape:invalidInput', 'W must hold finite values, or NaN for a missing point; it holds Inf.');
  end
  if F < 2
    error('reconstructShape:invalidShape', 'W must hold at least 2 frames; it holds %d.', F);
  end
  if P < 3
    error('reconstructShape:invalidShape', 'W must hold at least 3 points; it holds %d.', P);
  end
end

function K = checkModeCount(K, P, F)
  if ~isnumeric(K) || ~isscalar(K) || ~isreal(K) || ~isfinite(K) || K < 0 || K ~= round(K)
    error('reconstructShape:invalidInput', 'K must be a non-negative integer.');
  end
  K = double(K);
  limit = floor(min(2 * F, P - 1) / 3);
  if 3 * K > min(2 * F, P - 1)
    error('reconstructShape:tooManyModes', ...
          'K = %d modes cannot be determined from %d points in %d frames: 3K may be at most min(2F, P - 1) = %d, so K at most %d.', ...
          K, P, F, min(2 * F, P - 1), limit);
  end
end

function checkObservations(observed)
  framesSeen = sum(observed, 1);
  pointsSeen = sum(observed, 2);
  badFrames = find(framesSeen < 2);
  badPoints = find(pointsSeen < 2);
  if ~isempty(badFrames)
    error('reconstructShape:underdetermined', ...
          'Frame %d has %d observed points; every frame needs at least 2 (%d such frames). Remove those frames from W.', ...
          badFrames(1), framesSeen(badFrames(1)), numel(badFrames));
  end
  if ~isempty(badPoints)
    error('reconstructShape:underdetermined', ...
          'Point %d is observed in %d frames; every point needs at least 2 (%d such points). Remove those points from W.', ...
          badPoints(1), pointsSeen(badPoints(1)), numel(badPoints));
  end
end

function shapes = expectedShapes(basis, coeffMeans)
% 3 x P x F: H0 + sum_k E[z_fk] Hk for every frame.
  [~, P, KK] = size(basis);
  F = size(coeffMeans, 2);
  shapes = repmat(reshape(basis(:, :, 1), 3 * P, 1), 1, F);
  if KK > 1
    shapes = shapes + reshape(basis(:, :, 2:end), 3 * P, KK - 1) * coeffMeans;
  end
  shapes = reshape(shapes, 3, P, F);
end

function text = conditionalText(condition, yes, no)
  if condition
    text = yes;
  else
    text = no;
  end
end

%!function [W, S] = syntheticSequence(P, F, K, noise, seed)
%! % Random rotations, a random basis of K modes, N(0, I) coefficients and
%! % per-frame image offsets; W is 2 x P x F, S the true 3 x P x F shapes.
%!   randn('state', seed);
%!   H = randn(3, P, K + 1);
%!   for k = 1:K
%!     H(:, :, k + 1) = H(:, :, k + 1) / (k + 1);
%!   end
%!   W = zeros(2, P, F);
%!   S = zeros(3, P, F);
%!   for f = 1:F
%!     [R, T] = qr(randn(3));
%!     R = R * diag(sign(diag(T)));
%!     S(:, :, f) = H(:, :, 1) + reshape(reshape(H(:, :, 2:end), 3 * P, K) * randn(K, 1), 3, P);
%!     W(:, :, f) = R(1:2, :) * S(:, :, f) + repmat(randn(2, 1), 1, P) + noise * randn(2, P);
%!   end
%!endfunction

%!test
%! % Noise-free tracks: the shapes come back up to a mirror image, from either layout.
%! [W, S] = syntheticSequence(25, 40, 2, 0, 1);
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(info.converged);
%! assert(info.start, 'nonrigid');
%! assert(size(shapes), [3, 25, 40]);
%! assert(size(info.basis), [3, 25, 3]);
%! assert(size(info.quaternions), [4, 40]);
%! stacked = reshape(permute(W, [1, 3, 2]), 80, 25);
%! % (basisSolve's start is random, so a repeated run agrees to rounding)
%! again = reconstructShape(stacked, 2, 'Display', 'off');
%! assert(norm(again(:) - shapes(:)) / norm(shapes(:)) < 1e-6);

%!test
%! % Noisy tracks: the fit reaches the noise level, and shapes and the
%! % returned model agree.
%! noise = 0.01;
%! [W, S] = syntheticSequence(30, 60, 2, noise, 2);
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! ratio = info.history(end, 1) / noise;
%! assert(ratio > 0.8 && ratio < 1.1);
%! assert(sqrt(info.noiseVariance) / noise > 0.8 && sqrt(info.noiseVariance) / noise < 1.1);
%! assert(reconstructionError(shapes, S) < 0.02);
%! model = reshape(reshape(info.basis, 90, 3) * [ones(1, 60); info.coefficients], 3, 30, 60);
%! assert(shapes, model, 1e-12);

%!test
%! % A translation of every frame moves only info.translations.
%! [W, S] = syntheticSequence(20, 30, 1, 0.01, 3);
%! [shapes, info] = reconstructShape(W, 1, 'Display', 'off');
%! offsets = 10 * randn(2, 30);
%! [moved, movedInfo] = reconstructShape(W + repmat(reshape(offsets, 2, 1, 30), [1, 20, 1]), 1, 'Display', 'off');
%! assert(abs(reconstructionError(moved, S) / reconstructionError(shapes, S) - 1) < 1e-6);
%! assert(movedInfo.translations - info.translations, offsets, 1e-8);

%!test
%! % Missing entries: left out of the fit, reported, never NaN in the result.
%! [W, S] = syntheticSequence(25, 50, 2, 0, 4);
%! rand('state', 4);
%! gone = rand(25, 50) < 0.2;
%! W(:, gone) = NaN;
%! W(1, 3, 7) = NaN;                        % one coordinate marks the point missing
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! assert(info.missing, nnz(gone | reshape(isnan(W(1, :, :)), 25, 50)));
%! assert(all(isfinite(shapes(:))));
%! assert(reconstructionError(shapes, S) < 1e-2);

%!test
%! % K = 0 is the rigid model; given rotations are used as they are.
%! [W, S] = syntheticSequence(15, 20, 0, 0, 5);
%! [shapes, info] = reconstructShape(W, 0, 'Display', 'off');
%! assert(info.start, 'rigid');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(size(info.coefficients), [0, 20]);
%! [~, again] = reconstructShape(W, 0, 'Display', 'off', 'Quaternions', info.quaternions);
%! assert(again.start, 'given');

%!test
%! % Options: names in any case; 'off' prints nothing, 'iter' a line per iteration.
%! [W, S] = syntheticSequence(12, 10, 1, 0.01, 6);
%! text = evalc('reconstructShape(W, 1, ''display'', ''OFF'', ''maxiterations'', 1000);');
%! assert(isempty(text));
%! text = evalc('[~, info] = reconstructShape(W, 1, ''Display'', ''iter'');');
%! assert(numel(strfind(text, sprintf('\n'))) >= info.iterations + 3);
%! [~, info] = reconstructShape(W, 1, 'Display', 'off', 'OutputFcn', @(shapes, state) assert(size(shapes), [3, 12, 10]));
%! assert(info.iterations > 0);

%!warning <stopped at 2 iterations> reconstructShape(randn(2, 10, 8), 1, 'Display', 'off', 'MaxIterations', 2, 'Tolerance', 0);

%!test
%! % Bad input: an error with its identifier, nothing returned.
%! W = randn(2, 10, 8);
%! cases = {
%!   {'x', 1},                        'reconstructShape:invalidInput'
%!   {complex(W), 1},                 'reconstructShape:invalidInput'
%!   {sparse(randn(16, 10)), 1},      'reconstructShape:invalidInput'
%!   {{W}, 1},                        'reconstructShape:invalidInput'
%!   {randn(3, 10, 8), 1},            'reconstructShape:invalidShape'
%!   {randn(15, 10), 1},              'reconstructShape:invalidShape'
%!   {randn(2, 10), 1},               'reconstructShape:invalidShape'
%!   {randn(2, 2, 8), 0},             'reconstructShape:invalidShape'
%!   {W, -1},                         'reconstructShape:invalidInput'
%!   {W, 1.5},                        'reconstructShape:invalidInput'
%!   {W, [1, 2]},                     'reconstructShape:invalidInput'
%!   {W, 4},                          'reconstructShape:tooManyModes'
%!   {cat(3, W(:, :, 1:7), Inf(2, 10)), 1}, 'reconstructShape:invalidInput'
%!   {W, 1, 'Colour', 'red'},         'reconstructShape:invalidInput'
%!   {W, 1, 'Display'},               'reconstructShape:invalidInput'
%!   {W, 1, 'Display', 'loud'},       'reconstructShape:invalidInput'
%!   {W, 1, 'MaxIterations', -1},     'reconstructShape:invalidInput'
%!   {W, 1, 'Tolerance', NaN},        'reconstructShape:invalidInput'
%!   {W, 1, 'Quaternions', ones(4, 3)}, 'reconstructShape:invalidInput'
%!   {W},                             'reconstructShape:notEnoughInputs'
%! };
%! for i = 1:size(cases, 1)
%!   try
%!     shapes = reconstructShape(cases{i, 1}{:});
%!     error('case %d raised no error', i);
%!   catch err
%!     assert(err.identifier, cases{i, 2}, sprintf('case %d: %s', i, err.message));
%!   end
%! end

%!error <largest K|K at most 3> reconstructShape(randn(2, 10, 20), 4)

%!test
%! % Degenerate tracks: no spread at all is an error; a frame whose points
%! % coincide starts from its neighbour's camera and still gets a shape.
%! try
%!   reconstructShape(zeros(2, 6, 5), 1, 'Display', 'off');
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'reconstructShape:degenerate');
%! end
%! [W, S] = syntheticSequence(12, 10, 1, 0.01, 7);
%! W(:, :, 4) = repmat(W(:, 1, 4), 1, 12);
%! shapes = reconstructShape(W, 1, 'Display', 'off');
%! assert(all(isfinite(shapes(:))));

%!test
%! % A frame or a point with fewer than two observations is named.
%! W = randn(2, 10, 8);
%! W(:, [1:9], 5) = NaN;
%! try
%!   reconstructShape(W, 1, 'Display', 'off');
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'reconstructShape:underdetermined');
%!   assert(~isempty(strfind(err.message, 'Frame 5')));
%! end
%! W = randn(2, 10, 8);
%! W(:, 4, 2:8) = NaN;
%! try
%!   reconstructShape(W, 1, 'Display', 'off');
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'reconstructShape:underdetermined');
%!   assert(~isempty(strfind(err.message, 'Point 4')));
%! end
