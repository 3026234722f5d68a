function [shapes, info] = reconstructShapeReference(W, K, varargin)
%RECONSTRUCTSHAPEREFERENCE  The reconstruction of RECONSTRUCTSHAPE written in
%   Octave/MATLAB code, kept as the reference that the toolbox's compiled
%   reconstruction is tested against: the same inputs, options, outputs,
%   errors and warnings as RECONSTRUCTSHAPE (see its help), computed step by
%   step over the compiled steps MODESMOOTHER, MODEPOSTERIOR, BASISEXACT and
%   ROTATIONSWEEP, with its helpers in private/. The shapes stay in the
%   model's frame, as RECONSTRUCTSHAPE's with 'ObjectFrame', 'model' (an
%   option it does not take): INFO.frameRotations are identities. Depth is
%   never dropped, as RECONSTRUCTSHAPE's with 'UndeterminedDepth',
%   'estimated' (another option it does not take): the shapes, and the stop
%   rule at K, keep all of it.
%
%   See also RECONSTRUCTSHAPE.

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
  % Work in units of a power of two near the largest coordinate, so that no
  % square below over- or underflows whatever W's units; the results are
  % scaled back exactly.
  unit = max(abs(W(~isnan(W))));
  if unit > 0
    unit = 2 ^ round(log2(unit));
  else
    unit = 1;
  end
  W = W / unit;

  % The tracks of K + 1 basis shapes (the mean and the modes) have rank
  % 3(K + 1), capped by the rank the centred tracks can have.
  shapeLimit = floor(min(2 * F, P - 1) / 3);
  [filledTracks, translations] = completeTracks(W, observed, 3 * min(K + 1, shapeLimit), 200);
  centred = filledTracks - repmat(reshape(translations, 2, 1, F), [1, P, 1]);
  observedPairs = reshape([observed(:)'; observed(:)'], 2, P, F);
  magnitude = max(abs(centred(observedPairs)));
  scale = 0;
  if magnitude > 0
    scale = magnitude * sqrt(sum((centred(observedPairs) / magnitude) .^ 2) / nnz(observed) * P);
  end
  if ~(scale > 0) || ~isfinite(scale)
    error('reconstructShape:degenerate', ...
          'W shows no spread: in every frame all points coincide, so no shape can be reconstructed.');
  end
  centred = centred / scale;
  translations = translations / scale;
  outScale = scale * unit;
  tracks = reshape(permute(centred, [1, 3, 2]), 2 * F, P);
  if ~anyFrameSpansPlane(tracks)
    error('reconstructShape:degenerate', ...
          'The tracks determine no camera rotation: every frame''s points lie on one line.');
  end

  if ~isempty(options.quaternions)
    Qgiven = options.quaternions;
    if ~isequal(size(Qgiven), [4, F]) || ~all(isfinite(Qgiven(:))) || any(max(abs(Qgiven), [], 1) == 0)
      error('reconstructShape:invalidInput', ...
            'Quaternions must be a 4 x F = 4 x %d array of finite, non-zero quaternions.', F);
    end
  end
  prepared = struct('tracks', tracks, 'centred', centred, 'translations', translations, ...
                    'W', W / scale, 'observed', observed, 'observedPairs', observedPairs, ...
                    'shapeLimit', shapeLimit, 'outScale', outScale, 'missingCount', missingCount);
  showIterations = strcmp(options.display, 'iter');
  timing = struct('start', 0, 'posterior', 0, 'basis', 0, 'rotations', 0, 'total', 0);

  % All K modes at once; and, when the modes are added one at a time, that
  % path too.  The two reach different fixed points of the same model on
  % some tracks (either can be the better one), so the one that explains
  % the tracks better is kept, one flagged for implausible depth only when
  % both are.
  [kept, timing] = reconstructPath(prepared, K, K, options, timing, showIterations);
  kept.path = 'direct';
  if options.coarseToFine && K > 1
    [stepwise, timing] = reconstructPath(prepared, K, 1, options, timing, showIterations);
    stepwise.path = 'coarseToFine';
    if betterFit(stepwise, kept)
      kept = stepwise;
    end
  elseif options.coarseToFine
    kept.path = 'coarseToFine';
  end
  state = kept.state;
  history = kept.history;
  stages = kept.stages;
  converged = kept.converged;
  iterations = size(history, 1);
  start = kept.start;
  startCost = kept.startCost;
  frameShapes = kept.frameShapes;
  coeffMeans = kept.coeffMeans;
  depthDetermination = kept.depthDetermination;
  depthExcess = kept.depthExcess;
  shapes = outScale * frameShapes;
  timing.total = toc(started);
  rms = NaN;
  if ~isempty(history)
    rms = history(end, 1) / outScale;
  end
  % log p(W | the fit) in W's units: the working units' density, each
  % observed coordinate being outScale times its working value.
  logLikelihood = fitLogLikelihood(state, prepared, options) - 2 * nnz(observed) * log(outScale);
  info = struct('quaternions', state.Q, 'translations', outScale * state.translations, ...
                'basis', outScale * state.basis, 'coefficients', coeffMeans, ...
                'frameRotations', repmat(eye(3), [1, 1, F]), 'cameraTurn', NaN(3, 1), ...
                'noiseVariance', state.noiseVariance * outScale ^ 2, 'whiteNoiseStd', NaN, ...
                'temporalCoefficient', state.a, ...
                'logLikelihood', logLikelihood, 'evaluations', 0, 'gradientSize', NaN, ...
                'iterations', iterations, ...
                'converged', converged, 'history', history, 'stages', stages, 'start', start, ...
                'path', kept.path, 'startCost', startCost, 'depthDetermination', depthDetermination, ...
                'depthExcess', depthExcess, 'depthStd', NaN, 'shapeStd', NaN(3, P, F), 'relativeShapeStd', NaN, 'frameDepthStd', NaN(F, 1), ...
                'missing', missingCount, 'timing', timing);
  % How well the tracks determine depth is judged by the likelihood's
  % profile along it, which this reference does not compute (nor each
  % point's deviation, which rests on it): it raises no weakMotion
  % warning.
  if depthExcess > 1.5
    warning('reconstructShape:implausibleDepth', ...
            'The shapes reach %.3g times deeper along the cameras'' viewing directions than they spread in the images (here above 1.5): the reconstruction is not to be trusted, although the iteration settled.', ...
            depthExcess);
  elseif ~converged && options.maxIterations > 0
    warning('reconstructShape:notConverged', ...
            'reconstructShape stopped at %d iterations before reaching its fixed point (tolerance %.3g).', ...
            iterations, options.tolerance);
  end
  if ~strcmp(options.display, 'off')
    fprintf('reconstructShape: %s after %d iterations (%.1f s), %s start, %s path; reprojection RMS %.6g, noise std %.6g (W units)\n', ...
            conditionalText(converged, 'converged', 'not converged'), iterations, toc(started), start, kept.path, ...
            rms * outScale, sqrt(state.noiseVariance) * outScale);
  end
end

function [path, timing] = reconstructPath(prepared, K, firstModes, options, timing, showIterations)
% One way to the reconstruction: the start (factorization at the rank of
% firstModes + 1 basis shapes, or the given rotations), then the stages
% firstModes, firstModes + 1, ..., K, each run to its fixed point; path
% holds the final state and what the caller reports of it.
  clock = tic;
  tracks = prepared.tracks;
  centred = prepared.centred;
  translations = prepared.translations;
  observed = prepared.observed;
  observedPairs = prepared.observedPairs;
  outScale = prepared.outScale;
  missingCount = prepared.missingCount;
  [~, P, F] = size(centred);
  basisShapes = min(firstModes + 1, prepared.shapeLimit);
  start = options.start;
  if ~isempty(options.quaternions)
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
    [rows, meanShape] = resolveSigns(rows, centred);
    Q = quaternionsFromRows(rows);
    cameraRows = cameraRowsFromQuaternions(Q);
  else
    Q = unitQuaternions(options.quaternions);
    cameraRows = cameraRowsFromQuaternions(Q);
    meanShape = rigidMeanShape(cameraRows(1:F, :), cameraRows(F + 1:end, :), centred);
  end
  [basis, noiseVariance] = initialBasis(centred, cameraRows, meanShape, firstModes);
  noiseVariance = max(noiseVariance, 1e-14);   % the iterations' floor: an exact start leaves no residual

  data = struct('W', prepared.W, 'observed', observed, 'observedCount', nnz(observed), ...
                'missingEntries', find(~observedPairs), 'pointCounts', repmat(sum(observed, 1), 2, 1), ...
                'order', sweepOrder(Q), 'rmsFloor', 1e-8);
  state = struct('Q', Q, 'cameraRows', cameraRows, 'basis', basis, 'noiseVariance', noiseVariance, ...
                 'translations', translations, 'a', 0, 'sweeping', true, 'coeffMeans', zeros(firstModes, F));
  timing.start = timing.start + toc(clock);
  history = zeros(0, 6);
  stages = zeros(0, 6);
  if showIterations
    fprintf('reconstructShape: %d points, %d frames, %d modes, %s start, %d missing entries\n', ...
            P, F, K, start, missingCount);
    fprintf('  modes  iteration   RMS (W units)   noise std   temporal a   est. distance   seconds\n');
  end
  converged = true;
  iterations = 0;
  for modes = firstModes:K
    if modes > size(state.basis, 3) - 1
      state = addMode(state, data);
    end
    % Every stage runs to its own fixed point: the next one starts from it,
    % and a stage stopped early on a plateau hands over another basin. The
    % stages on the way to K wait for their fit to settle, the one at K for
    % its shapes.
    shapesRule = modes == K;
    [state, stageHistory, stageConverged, timing] = iterateStage(state, data, options, modes, timing, outScale, showIterations, iterations, shapesRule);
    history = [history; stageHistory]; %#ok<AGROW>
    iterations = iterations + size(stageHistory, 1);
    if isempty(stageHistory)
      stages(end + 1, :) = [modes, NaN, NaN, state.a, 0, stageConverged]; %#ok<AGROW>
    else
      stages(end + 1, :) = [modes, stageHistory(end, [1, 2, 4]), size(stageHistory, 1), stageConverged]; %#ok<AGROW>
    end
    converged = converged && stageConverged;
  end

  [coeffMeans, ~, ~, ~] = posteriorStep(state, data, options);
  frameShapes = expectedShapes(state.basis, coeffMeans);
  % How well the cameras determine depth: the spread of their viewing
  % directions, as the smallest over the largest eigenvalue of the mean
  % R_f' R_f (the rigid shape's normal matrix per frame).
  first = state.cameraRows(1:F, :);
  second = state.cameraRows(F + 1:end, :);
  spread = sort(eig((first' * first + second' * second) / F));
  depthDetermination = max(spread(1), 0) / spread(3);
  % How deep the shapes reach along the viewing directions against how far
  % they spread in the images: the RMS of their third camera coordinate
  % over that of one image coordinate, about 1 for a body as deep as it is
  % wide, whatever cameras were fitted.
  centredShapes = frameShapes - repmat(mean(frameShapes, 2), [1, P, 1]);
  seen = projectShapes(state.cameraRows, centredShapes);
  total = sum(centredShapes(:) .^ 2);
  image = sum(seen(:) .^ 2);
  depthExcess = sqrt(2 * max(total - image, 0) / max(image, realmin));
  if depthExcess > 1.5
    converged = false;
  end
  path = struct('state', state, 'history', history, 'stages', stages, ...
                'logLikelihood', fitLogLikelihood(state, data, options), 'converged', converged, 'start', start, 'startCost', startCost, ...
                'frameShapes', frameShapes, 'coeffMeans', coeffMeans, ...
                'depthDetermination', depthDetermination, 'depthExcess', depthExcess);
end

function better = betterFit(candidate, incumbent)
% True when candidate explains the tracks better than incumbent: a result
% that passes the depth check beats one that fails it; otherwise the higher
% log-likelihood wins (a finite one over NaN; a tie keeps the incumbent).
  candidateTrusted = candidate.depthExcess <= 1.5;
  incumbentTrusted = incumbent.depthExcess <= 1.5;
  if candidateTrusted ~= incumbentTrusted
    better = candidateTrusted;
    return;
  end
  if isnan(incumbent.logLikelihood)
    better = ~isnan(candidate.logLikelihood);
  else
    better = candidate.logLikelihood > incumbent.logLikelihood;
  end
end

function [state, history, converged, timing] = iterateStage(state, data, options, modes, timing, scale, showIterations, done, shapesRule)
% Alternating iterations at one mode count until the estimated distance to
% their fixed point is below the tolerance.
  if options.acceleration
    [state, history, converged, timing] = acceleratedStage(state, data, options, modes, timing, scale, showIterations, done, shapesRule);
    return;
  end
  history = zeros(0, 6);
  converged = false;
  checkpoint = struct('state', [], 'change', []);
  values = zeros(1, 0);
  distance = Inf;
  settled = 0;
  for iteration = 1:options.maxIterations
    iterationStart = tic;
    [state, rms, frameShapes, timing] = alternatingStep(state, data, options, modes, timing);
    [distance, checked, values, checkpoint] = stopEstimate(shapesRule, state, rms, iteration, 10, 50, values, ...
                                                           checkpoint, distance, data);
    history = reportIteration(history, state, options, rms, frameShapes, distance, modes, scale, ...
                              showIterations, done + iteration, toc(iterationStart));
    if checked
      settled = (settled + 1) * (distance < options.tolerance);
      if settled >= 3
        converged = true;
        break;
      end
    end
  end
end

function [state, history, converged, timing] = acceleratedStage(state, data, options, modes, timing, scale, showIterations, done, shapesRule)
% The same iteration, extrapolated (squared iterative acceleration). A
% cycle starts at theta0; stride plain iterations give theta1 and stride
% more theta2. With r = theta1 - theta0 and v = theta2 - theta1 - r,
% theta0 - 2 alpha r + alpha^2 v with alpha = -|r| / |v| (at most -1, where
% it is theta2 itself, and at least -stepLimit) is where a linearly
% converging sequence heads. One plain iteration from there stabilises it;
% it is kept when it fits no worse than theta2, else the cycle ends at
% theta2 and the steps allowed shrink (they grow while the longest is
% taken). theta holds the basis, the quaternions (signs matched to
% theta1's), the translations, the log noise variance and atanh(a); alpha
% is measured on the basis, the quaternions and the translations. Several
% plain iterations per extrapolation, not one: the rotations and the basis
% zig-zag from one iteration to the next while the fit drifts slowly, and
% over one iteration the zig-zag hides the drift the extrapolation is for.
% Every plain iteration counts as an iteration and has its own history
% row; the stop rule counts cycles: the fit's windows are one cycle of
% 2 stride + 1 iterations (against the plain iteration's 10), the shapes are
% checked every third cycle (about 50 iterations, as the plain iteration's);
% it needs 3 checks in a row below the tolerance.
  history = zeros(0, 6);
  converged = false;
  checkpoint = struct('state', [], 'change', []);
  values = zeros(1, 0);
  cycles = 0;
  settled = 0;
  distance = Inf;
  stepGrowth = 4;
  stepLimit = 1;
  stride = 8;
  geometry = geometryCount(state);
  iteration = 0;
  while iteration < options.maxIterations
    theta0 = stageParameters(state, state.Q);
    candidates = cell(1, 2);
    for step = 1:2 * stride
      if iteration >= options.maxIterations
        break;
      end
      iteration = iteration + 1;
      iterationStart = tic;
      [state, rms, frameShapes, timing] = alternatingStep(state, data, options, modes, timing);
      if mod(step, stride) == 0
        candidates{step / stride} = state;
      end
      history = reportIteration(history, state, options, rms, frameShapes, distance, modes, scale, ...
                                showIterations, done + iteration, toc(iterationStart));
    end
    if isempty(candidates{2})
      break;
    end
    reference = candidates{1}.Q;
    theta1 = stageParameters(candidates{1}, reference);
    theta2 = stageParameters(candidates{2}, reference);
    r = theta1 - theta0;
    v = theta2 - theta1 - r;
    rLength = norm(r(1:geometry));
    vLength = norm(v(1:geometry));
    alpha = -1;
    if vLength > 0 && isfinite(rLength / vLength)
      alpha = -min(max(rLength / vLength, 1), stepLimit);
    end
    if alpha < -1 && iteration < options.maxIterations
      extrapolated = stateFromParameters(candidates{2}, theta0 - 2 * alpha * r + alpha ^ 2 * v, options, modes);
      iteration = iteration + 1;
      iterationStart = tic;
      [stabilised, stabilisedRms, frameShapes, timing] = alternatingStep(extrapolated, data, options, modes, timing);
      history = reportIteration(history, stabilised, options, stabilisedRms, frameShapes, distance, modes, scale, ...
                                showIterations, done + iteration, toc(iterationStart));
      if stabilisedRms <= rms && isfinite(stabilisedRms)
        state = stabilised;
        rms = stabilisedRms;
        if alpha == -stepLimit
          stepLimit = stepGrowth * stepLimit;
        end
      else
        stepLimit = max(1, stepLimit / stepGrowth);
      end
    elseif alpha == -stepLimit
      stepLimit = stepGrowth * stepLimit;
    end
    cycles = cycles + 1;
    [distance, checked, values, checkpoint] = stopEstimate(shapesRule, state, rms, cycles, 1, 3, values, ...
                                                           checkpoint, distance, data);
    if ~checked
      continue;
    end
    history(end, 3) = distance;
    settled = (settled + 1) * (distance < options.tolerance);
    if settled >= 3
      converged = true;
      break;
    end
  end
end

function count = geometryCount(state)
% Length of the basis, quaternion and translation part of stageParameters.
  count = numel(state.basis) + numel(state.Q) + numel(state.translations);
end

function theta = stageParameters(state, reference)
% The iteration's parameters as one vector: the basis, the quaternions with
% each sign matched to reference's (q and -q are the same rotation), the
% translations, the log noise variance and atanh(a).
  Q = state.Q;
  flip = sum(Q .* reference, 1) < 0;
  Q(:, flip) = -Q(:, flip);
  theta = [state.basis(:); Q(:); state.translations(:); log(state.noiseVariance); atanh(state.a)];
end

function state = stateFromParameters(state, theta, options, modes)
% The state at parameters theta: unit quaternions and their camera rows, a
% centred basis, the noise variance and a within their ranges.
  [~, P, KK] = size(state.basis);
  F = size(state.Q, 2);
  nBasis = 3 * P * KK;
  basis = reshape(theta(1:nBasis), 3, P, KK);
  state.basis = basis - repmat(mean(basis, 2), [1, P, 1]);
  state.Q = unitQuaternions(reshape(theta(nBasis + (1:4 * F)), 4, F));
  state.cameraRows = cameraRowsFromQuaternions(state.Q);
  state.translations = reshape(theta(nBasis + 4 * F + (1:2 * F)), 2, F);
  state.noiseVariance = max(exp(theta(end - 1)), 1e-14);
  if options.temporalPrior && modes > 0
    state.a = min(max(tanh(theta(end)), 0), 0.9999);
  end
end

function history = reportIteration(history, state, options, rms, frameShapes, distance, modes, scale, showIterations, iteration, seconds)
% One iteration's history row, its display line and the output function call.
  history(end + 1, :) = [rms * scale, sqrt(state.noiseVariance) * scale, distance, state.a, modes, seconds];
  if showIterations
    fprintf('  %5d  %9d   %13.6g   %9.4g   %10.6f   %13.3g   %7.3f\n', modes, iteration, history(end, [1, 2, 4, 3, 6]));
  end
  if ~isempty(options.outputFcn)
    stateOut = struct('iteration', iteration, 'modes', modes, 'rms', rms * scale, 'quaternions', state.Q);
    options.outputFcn(scale * frameShapes, stateOut);
  end
end

function [state, rms, frameShapes, timing] = alternatingStep(state, data, options, modes, timing)
% One iteration: the coefficients' posterior, the noise variance, a, the
% basis, the rotations and the translations, each given the others.
  F = size(data.W, 3);
  clock = tic;
  [coeffMeans, coeffMoments, residuals, filled, lagMoments] = posteriorStep(state, data, options);
  timing.posterior = timing.posterior + toc(clock);
  state.noiseVariance = max(sum(residuals) / (2 * data.observedCount), 1e-14);
  if options.temporalPrior && modes > 0
    state.a = temporalCoefficient(coeffMoments, lagMoments, modes, F);
  end
  [~, P, ~] = size(filled);
  u = reshape(filled(1, :, :), P, F)';
  v = reshape(filled(2, :, :), P, F)';
  clock = tic;
  basisVector = basisExact(u, v, coeffMeans, coeffMoments, state.cameraRows);
  timing.basis = timing.basis + toc(clock);
  basis = reshape(basisVector, 3, P, modes + 1);
  state.basis = basis - repmat(mean(basis, 2), [1, P, 1]);
  state.coeffMeans = coeffMeans;

  clock = tic;
  frameShapes = expectedShapes(state.basis, coeffMeans);
  predicted = projectShapes(state.cameraRows, frameShapes);
  filled(data.missingEntries) = predicted(data.missingEntries);
  % The rotation cost is the expected squared residual: the mean shapes'
  % plus trace(R Cov R'), Cov the shapes' posterior covariance summed over
  % each frame's seen points. Three more points per frame, seen at the
  % origin, whose shapes' scatter is that sum, add exactly that term.
  extra = zeros(3, 3, F);
  if modes > 0
    seen = logical(data.observed);
    for f = 1:F
      covariance = coeffMoments((f - 1) * modes + (1:modes), :) - coeffMeans(:, f) * coeffMeans(:, f)';
      modeBasis = reshape(state.basis(:, seen(:, f), 2:end), [], modes);  % 3 seen points x modes
      spread = zeros(3);
      for p = 1:nnz(seen(:, f))
        B = modeBasis(3 * (p - 1) + (1:3), :);
        spread = spread + B * covariance * B';
      end
      [V, D] = eig((spread + spread') / 2);
      extra(:, :, f) = V * diag(sqrt(max(diag(D), 0)));
    end
  end
  withExtra = cat(2, frameShapes, extra);
  [state.Q, state.cameraRows, predicted, ownDescents] = ...
      refineRotations(cat(2, filled, zeros(2, 3, F)), withExtra, state.Q, state.cameraRows, ...
                      cat(2, predicted, projectShapes(state.cameraRows, extra)), data.order, state.sweeping);
  predicted = predicted(:, 1:P, :);
  state.sweeping = state.sweeping && ownDescents < F / 2;
  timing.rotations = timing.rotations + toc(clock);

  offsets = data.W - predicted;
  offsets(data.missingEntries) = 0;
  state.translations = reshape(sum(offsets, 2), 2, F) ./ data.pointCounts;
  offsets = bsxfun(@minus, offsets, reshape(state.translations, 2, 1, F));
  offsets(data.missingEntries) = 0;
  rms = sqrt(sum(offsets(:) .^ 2) / (2 * data.observedCount));
end

function [distance, checked, values, checkpoint] = stopEstimate(shapesRule, state, rms, count, fitWindow, shapeWindow, values, checkpoint, distance, data)
% The stop rule after a stage's count-th step (plain) or cycle (accelerated).
% A stage on the way to K waits for its fit: the RMS's estimated distance to
% its limit over windows of fitWindow counts, relative to the RMS, after
% every count. The stage at K waits for its shapes, seen from their cameras:
% checked every shapeWindow counts.
  if shapesRule
    checked = mod(count, shapeWindow) == 0;
    if checked
      [distance, checkpoint] = checkShapes(state, checkpoint);
    end
    return;
  end
  checked = true;
  values(end + 1) = rms;
  n = numel(values);
  if n <= 2 * fitWindow
    distance = Inf;
  else
    distance = distanceToFixedPoint(abs(values(n - fitWindow) - values(n - 2 * fitWindow)), ...
                                    abs(values(n) - values(n - fitWindow))) / max(rms, data.rmsFloor);
  end
end

function [distance, checkpoint] = checkShapes(state, checkpoint)
% One check of the stop rule: D2, the change of the shapes in camera
% coordinates (C_f = R_f S_f, R_f the camera's two rows and their cross
% product) since the last check relative to their size now, and D1, the
% same one check earlier, give the estimated relative distance to the fixed
% point; the state becomes the checkpoint's. Turns of the whole solution
% and mixes of the modes change no such shape.
  distance = Inf;
  if ~isempty(checkpoint.state)
    current = cameraShapes(state);
    change = norm(current(:) - reshape(cameraShapes(checkpoint.state), [], 1));
    extent = norm(current(:));
    if extent > 0
      D2 = change / extent;
    else
      D2 = change;
    end
    if ~isempty(checkpoint.change)
      distance = distanceToFixedPoint(checkpoint.change, D2);
    end
    checkpoint.change = D2;
  end
  checkpoint.state = state;
end

function shapes = cameraShapes(state)
% Every frame's shape in its camera's coordinates, 3 x P x F.
  shapes = expectedShapes(state.basis, state.coeffMeans);
  F = size(shapes, 3);
  for f = 1:F
    r1 = state.cameraRows(f, :);
    r2 = state.cameraRows(F + f, :);
    shapes(:, :, f) = [r1; r2; cross(r1, r2)] * shapes(:, :, f);
  end
end

function distance = distanceToFixedPoint(D1, D2)
% The remaining change of a linearly converging sequence, estimated from the
% net changes D1 and D2 over its last two windows: the contraction per
% window is r = D2 / D1 and what remains is D2 * r / (1 - r). Net changes
% over a window are robust to iterations that zig-zag; while the changes do
% not shrink the distance is Inf.
  if D2 == 0 || (D1 <= 64 * eps && D2 <= 64 * eps)
    % Both changes within the values' own rounding (an RMS of unit-spread
    % tracks, or a shapes' change relative to their size): the fixed point
    % is reached as closely as they are computed.
    distance = 0;
    return;
  end
  r = D2 / D1;
  if ~(r < 1)
    distance = Inf;
  else
    distance = D2 * r / (1 - r);
  end
end

function a = temporalCoefficient(coeffMoments, lagMoments, K, F)
% The EM update of the chain's coefficient: the a in [0, 0.9999] that
% maximises the expected log prior of the smoothed coefficients,
%   -(n/2) log(1 - a^2) - (S11 - 2 a S10 + a^2 S00) / (2 (1 - a^2)),
% n = (F - 1) K, S11 and S00 the summed traces of E[z z'] without the first
% and without the last frame, S10 the trace of the summed lag-one moments.
% Its stationary points are the roots of the cubic
%   n a^3 - S10 a^2 - (n - S00 - S11) a - S10 = 0.
% As a approaches 1 the innovations vanish and the chain freezes every
% frame's coefficients to the first frame's; the bound keeps the innovation
% variance 1 - a^2 at least 2e-4, a correlation time of 10^4 frames, beyond
% the length of any sequence the data could learn a longer one from.
  limit = 0.9999;
  % Row (f - 1) K + k, column k of coeffMoments is E[z_k^2] of frame f.
  diagonal = reshape(coeffMoments(sub2ind([F * K, K], bsxfun(@plus, (1:K)', (0:F - 1) * K), repmat((1:K)', 1, F))), K, F);
  traces = sum(diagonal, 1);
  S00 = sum(traces(1:F - 1));
  S11 = sum(traces(2:F));
  S10 = trace(lagMoments);
  n = (F - 1) * K;
  candidates = roots([n, -S10, -(n - S00 - S11), -S10]);
  candidates = real(candidates(abs(imag(candidates)) < 1e-12));
  candidates = [0; min(max(candidates, 0), limit); limit];
  objective = -(n / 2) * log(1 - candidates .^ 2) - (S11 - 2 * candidates * S10 + candidates .^ 2 * S00) ./ (2 * (1 - candidates .^ 2));
  [~, best] = max(objective);
  a = candidates(best);
end

function [coeffMeans, coeffMoments, residuals, filled, lagMoments] = posteriorStep(state, data, options)
% The coefficients' posterior: joint over the frames under the temporal
% prior (modeSmoother), or frame by frame under N(0, I) (modePosterior).
  if options.temporalPrior
    [coeffMeans, coeffMoments, residuals, filled, lagMoments] = ...
        modeSmoother(data.W, state.cameraRows, state.basis, state.noiseVariance, state.translations, state.a);
  else
    [coeffMeans, coeffMoments, residuals, filled] = ...
        modePosterior(data.W, state.cameraRows, state.basis, state.noiseVariance, state.translations);
    lagMoments = [];
  end
end

function logLikelihood = fitLogLikelihood(state, data, options)
% log p(W | the state) of the observed entries, the coefficients integrated
% out under the prior the fit used.
  if options.temporalPrior
    [~, ~, ~, ~, ~, logLikelihood] = ...
        modeSmoother(data.W, state.cameraRows, state.basis, state.noiseVariance, state.translations, state.a);
  else
    [~, ~, ~, ~, logLikelihood] = ...
        modePosterior(data.W, state.cameraRows, state.basis, state.noiseVariance, state.translations);
  end
end

function state = addMode(state, data)
% One more mode: the principal direction of what the current shapes leave
% unexplained, back-projected through every frame's camera rows, scaled to
% the spread of its coefficients.
  [~, P, F] = size(data.W);
  [~, ~, ~, filled] = posteriorStep(state, data, struct('temporalPrior', false));
  frameShapes = expectedShapes(state.basis, state.coeffMeans);
  residual = filled - projectShapes(state.cameraRows, frameShapes);
  first = state.cameraRows(1:F, :);
  second = state.cameraRows(F + 1:end, :);
  ru = reshape(residual(1, :, :), P, F)';
  rv = reshape(residual(2, :, :), P, F)';
  back = zeros(F, 3 * P);
  for i = 1:3
    back(:, i:3:end) = bsxfun(@times, first(:, i), ru) + bsxfun(@times, second(:, i), rv);
  end
  [~, D, V] = svd(back, 'econ');
  mode = reshape(V(:, 1) * D(1, 1) / sqrt(F), 3, P);
  state.basis = cat(3, state.basis, mode - repmat(mean(mode, 2), 1, P));
  state.coeffMeans = [state.coeffMeans; zeros(1, F)];
end

function spans = anyFrameSpansPlane(tracks)
% True when the centred points of at least one frame (2 x P block of the
% 2F x P tracks) span a plane in the image, beyond the rounding of the
% tracks as a whole (the largest first singular value of all frames); when
% none does, no frame determines a camera rotation.
  F = size(tracks, 1) / 2;
  largestFirst = 0;
  largestSecond = 0;
  for f = 1:F
    s = svd(tracks(2 * f - 1:2 * f, :));
    largestFirst = max(largestFirst, s(1));
    largestSecond = max(largestSecond, s(2));
  end
  spans = largestSecond > 1e-10 * largestFirst;
end

function Q = unitQuaternions(Q)
% Each column scaled to unit length, first by its largest entry so that no square overflows or underflows.
  Q = bsxfun(@rdivide, Q, max(abs(Q), [], 1));
  Q = bsxfun(@rdivide, Q, sqrt(sum(Q .^ 2, 1)));
end

function options = parseOptions(arguments)
% Name-value options, names case-insensitive; unknown names are errors.
  options = struct('maxIterations', 20000, 'tolerance', 1e-4, 'display', 'final', ...
                   'start', 'auto', 'starts', 10, 'seed', 1, 'outputFcn', [], 'quaternions', [], ...
                   'coarseToFine', true, 'temporalPrior', true, 'acceleration', true);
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
      case 'coarsetofine'
        options.coarseToFine = logicalOption(value, name);
      case 'temporalprior'
        options.temporalPrior = logicalOption(value, name);
      case 'acceleration'
        options.acceleration = logicalOption(value, name);
      case 'outputfcn'
        if ~isempty(value) && ~isa(value, 'function_handle')
          error('reconstructShape:invalidInput', 'OutputFcn must be a function handle.');
        end
        options.outputFcn = value;
      otherwise
        error('reconstructShape:invalidInput', ...
              'Unknown option ''%s''; the options are MaxIterations, Tolerance, Display, Start, Starts, Seed, Quaternions, CoarseToFine, TemporalPrior, Acceleration and OutputFcn.', name);
    end
  end
end

function flag = logicalOption(value, name)
  if ~(islogical(value) || isnumeric(value)) || ~isscalar(value) || ~(value == 0 || value == 1)
    error('reconstructShape:invalidInput', '%s must be true or false.', name);
  end
  flag = logical(value);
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
  % Three points always lie in a plane, and no number of orthographic views
  % determines a plane's tilt from three of its points: four is the least.
  if P < 4
    error('reconstructShape:invalidShape', 'W must hold at least 4 points; it holds %d.', P);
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
