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
%         2F x P with frame f in rows 2f-1 and 2f. Any units and any scale;
%         the tracks need not be centred (each frame's image translation is
%         estimated). NaN marks a point not seen in a frame (if either
%         coordinate is NaN, the point counts as missing in that frame).
%     K   number of deformation modes, a non-negative integer; 0 fits a
%         rigid shape. 3K may not exceed min(2F, P - 1).
%
%   Outputs:
%     SHAPES  3 x P x F, frame f's shape in W's units, centred on its
%             points' mean, in the object's own frame: one frame for the
%             whole sequence, in which the shapes are the basis combined
%             with each frame's coefficients and the cameras carry all of
%             the rotation. The depth of an orthographic reconstruction is
%             defined only up to a mirror image: SHAPES may be the
%             reflection of the true shapes.
%     INFO    struct with fields
%       quaternions    4 x F camera rotations, scalar part first, unit length
%                      (the camera rows of frame f are the first two rows of
%                      its rotation matrix)
%       translations   2 x F image translation of every frame
%       basis          3 x P x (K+1): mean shape, then the K modes
%       coefficients   K x F posterior means of the mode coefficients;
%                      SHAPES(:, :, f) = basis(:, :, 1) + sum over k of
%                      coefficients(k, f) * basis(:, :, k + 1)
%       noiseVariance  image noise variance per coordinate, in W's units^2
%       temporalCoefficient  a, the learnt correlation of consecutive
%                      frames' coefficients (0 without the temporal prior)
%       iterations     iterations of the alternating scheme, all stages
%       converged      true when every stage reached its fixed point (the
%                      estimated distance of the RMS to it fell below the
%                      tolerance) and the shapes pass the depth check
%                      (depthExcess at most 2)
%       history        one row per iteration: [RMS reprojection error of
%                      the observed points in W's units, noise standard
%                      deviation, estimated relative distance of the RMS to
%                      the fixed point (Inf while it cannot be estimated),
%                      temporal coefficient a, number of modes, seconds]
%       path           'coarseToFine' or 'direct': which of the two ways
%                      to K was kept (the lower final RMS; one that fails
%                      the depth check only when both do)
%       stages         one row per mode count on the way to K: [modes, RMS,
%                      noise standard deviation, a, iterations, converged]
%       depthDetermination  how well the cameras' motion determines depth:
%                      the smallest over the largest eigenvalue of the mean
%                      of R_f' R_f over the frames (R_f the two camera rows);
%                      0 for a camera that never turns relative to the
%                      object, 0.5 for viewing directions spread evenly
%                      around a circle
%       depthExcess    the shapes' depth against what the cameras saw of
%                      them: lambda_min times sum ||S_f||^2 over sum
%                      ||R_f S_f||^2, lambda_min the smallest eigenvalue of
%                      the mean R_f' R_f and S_f centred; at most 1 for any
%                      rigid shape. Above 2 the reconstruction is flagged
%                      (reconstructShape:implausibleDepth, converged false)
%       start          'nonrigid', 'rigid' or 'given': how the rotations
%                      started
%       startCost      the non-rigid start's mean corrective cost (0..1;
%                      NaN for a rigid start)
%       missing        number of (point, frame) entries that were NaN
%       timing         seconds spent: start, posterior (modeSmoother or
%                      modePosterior), basis (basisExact), rotations, total
%
%   Options (name-value, names case-insensitive):
%     'MaxIterations'  at most this many iterations at each mode count
%                      (default 20000)
%     'Tolerance'      converged when the estimated distance of the RMS to
%                      the fixed point, relative to the RMS, stays below this
%                      for 3 iterations in a row (default 1e-5), at every
%                      mode count on the way to K
%     'Display'        'off', 'final' (default, one line) or 'iter' (one
%                      line per iteration)
%     'Start'          'auto' (default: non-rigid factorization when K > 0,
%                      else rigid), 'nonrigid' or 'rigid'
%     'Starts'         random starts of the non-rigid start's minimiser
%                      (default 10); the lowest is kept
%     'Seed'           seed of those starts (default 1); the host's random
%                      generators are neither used nor disturbed
%     'Quaternions'    4 x F starting rotations (scalar part first, any
%                      non-zero length, as INFO.quaternions), e.g. from
%                      another run or from a calibrated camera; the
%                      factorization is then skipped and INFO.start is 'given'
%     'CoarseToFine'   true (default): besides fitting all K modes at once,
%                      fit 1, 2, ..., K modes in turn, each stage starting
%                      from the last, and keep whichever of the two explains
%                      the tracks better (INFO.path); false: all K at once
%     'TemporalPrior'  true (default): consecutive frames' coefficients are
%                      correlated (a Gauss-Markov chain whose coefficient a is
%                      learnt); false: independent N(0, I) coefficients
%     'Acceleration'   true (default): the iteration is extrapolated to
%                      reach its fixed point in fewer iterations: every 17
%                      iterations, the path of the parameters (basis,
%                      rotations, translations, noise variance, a) over two
%                      runs of 8 is extended to where it heads, and the
%                      extended point is kept after one more iteration only
%                      when it fits no worse; the stop rule then looks at
%                      the RMS at the end of each such cycle, for 3 cycles
%                      in a row. false: plain iterations
%     'OutputFcn'      function called after every iteration as
%                      fcn(shapes, state), with state.iteration, .modes, .rms
%                      and .quaternions (with CoarseToFine, for the direct
%                      path's iterations first, then the other's); its
%                      output is ignored
%
%   Method: the tracks are scaled and centred. The rotations start from a
%   factorization of the tracks: a corrective matrix is sought under which
%   every frame's motion is a scaled pair of orthonormal rows, by a
%   quasi-Newton minimisation from several starts (the rigid factorization
%   when that fails or K = 0). Then, at each mode count in turn, until the
%   fit reaches its fixed point: the joint posterior of all frames' mode
%   coefficients under the temporal prior z_1 ~ N(0, I),
%   z_f = a z_(f-1) + e_f, e_f ~ N(0, (1 - a^2) I) (MODESMOOTHER; a is
%   learnt from the smoothed moments and kept at most 0.9999), the noise
%   variance, the basis by its exact minimum-norm least-squares solution
%   (BASISEXACT: depth that no camera sees comes out zero), ROTATIONSWEEP for
%   the rotations and the translations. A new mode starts as the principal
%   direction of what the shapes so far leave unexplained. Missing entries
%   are filled with the model's prediction for the basis and rotation steps
%   and are left out of everything else. Nothing is random: identical calls
%   give identical results.
%
%   Errors (identifiers reconstructShape:<kind>): invalidInput (W not real,
%   full and numeric, or holding Inf; K not a non-negative integer; a bad
%   option), invalidShape (W's size; fewer than 2 frames or 4 points: three
%   points always lie in a plane whose tilt no views determine),
%   tooManyModes (3K above min(2F, P - 1)), underdetermined (a frame with
%   fewer than 2 observed points or a point observed in fewer than 2
%   frames), degenerate (all points coincide in every frame, or every
%   frame's points lie on one line). Warnings: reconstructShape:notConverged
%   when a stage ends at MaxIterations; reconstructShape:implausibleDepth
%   when the shapes are far deeper than the cameras could have seen
%   (INFO.depthExcess above 2; INFO.converged is then false);
%   reconstructShape:weakMotion when the
%   cameras turn too little relative to the object to determine depth
%   (INFO.depthDetermination below 0.01, about a +-10 degree sweep of the
%   viewing direction): the depth of the shapes is then unreliable.
%
%   Example (a shipped motion-capture sequence, in the toolbox's data folder):
%     data = load(fullfile(fileparts(which('reconstructShape')), '..', 'data', 'pickup.mat'));
%     [shapes, info] = reconstructShape(data.W, 3, 'Display', 'off');
%     e3d = reconstructionError(shapes, data.S)   % about 0.04
%     plot3(shapes(1, :, 1), shapes(2, :, 1), shapes(3, :, 1), '.');
%
%   See also ROTATIONSWEEP, BASISEXACT, MODESMOOTHER, MODEPOSTERIOR,
%   RECONSTRUCTIONERROR.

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
  info = struct('quaternions', state.Q, 'translations', outScale * state.translations, ...
                'basis', outScale * state.basis, 'coefficients', coeffMeans, ...
                'noiseVariance', state.noiseVariance * outScale ^ 2, 'temporalCoefficient', state.a, ...
                'iterations', iterations, ...
                'converged', converged, 'history', history, 'stages', stages, 'start', start, ...
                'path', kept.path, 'startCost', startCost, 'depthDetermination', depthDetermination, ...
                'depthExcess', depthExcess, ...
                'missing', missingCount, 'timing', timing);
  if depthDetermination < 0.01
    warning('reconstructShape:weakMotion', ...
            'The cameras turn too little relative to the object to determine depth (depth determination %.3g, below 0.01): the depth of the shapes is unreliable.', ...
            depthDetermination);
  end
  if depthExcess > 2
    warning('reconstructShape:implausibleDepth', ...
            'The shapes hold %.3g times the depth that any rigid shape seen by these cameras could (at most 1, here above 2): the reconstruction is not to be trusted, although the iteration settled.', ...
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
    % and a stage stopped early on a plateau hands over another basin.
    [state, stageHistory, stageConverged, timing] = iterateStage(state, data, options, modes, timing, outScale, showIterations, iterations);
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
  % How much depth the shapes hold against what the cameras saw of them:
  % for any rigid shape S, sum_f ||R_f S||^2 >= F lambda_min ||S||^2 with
  % lambda_min the smallest eigenvalue of the mean R_f' R_f, so this ratio
  % is at most 1.  Deforming shapes may exceed that a little; shapes far
  % deeper than any rigid shape the cameras could have shown are not to be
  % trusted.
  centredShapes = frameShapes - repmat(mean(frameShapes, 2), [1, P, 1]);
  seen = projectShapes(state.cameraRows, centredShapes);
  depthExcess = max(spread(1), 0) * sum(centredShapes(:) .^ 2) / max(sum(seen(:) .^ 2), realmin);
  if depthExcess > 2
    converged = false;
  end
  path = struct('state', state, 'history', history, 'stages', stages, ...
                'converged', converged, 'start', start, 'startCost', startCost, ...
                'frameShapes', frameShapes, 'coeffMeans', coeffMeans, ...
                'depthDetermination', depthDetermination, 'depthExcess', depthExcess);
end

function better = betterFit(candidate, incumbent)
% True when candidate explains the tracks better than incumbent: a result
% that passes the depth check beats one that fails it; otherwise the lower
% final RMS of the observed points wins (a tie keeps the incumbent).
  candidateTrusted = candidate.depthExcess <= 2;
  incumbentTrusted = incumbent.depthExcess <= 2;
  if candidateTrusted ~= incumbentTrusted
    better = candidateTrusted;
    return;
  end
  better = ~isempty(candidate.history) && ...
           (isempty(incumbent.history) || candidate.history(end, 1) < incumbent.history(end, 1));
end

function [state, history, converged, timing] = iterateStage(state, data, options, modes, timing, scale, showIterations, done)
% Alternating iterations at one mode count until the estimated distance to
% their fixed point is below the tolerance.
  if options.acceleration
    [state, history, converged, timing] = acceleratedStage(state, data, options, modes, timing, scale, showIterations, done);
    return;
  end
  history = zeros(0, 6);
  converged = false;
  values = zeros(1, 0);
  settled = 0;
  for iteration = 1:options.maxIterations
    iterationStart = tic;
    [state, rms, frameShapes, timing] = alternatingStep(state, data, options, modes, timing);
    values(end + 1) = rms; %#ok<AGROW>
    distance = distanceToFixedPoint(values, 10) / max(rms, data.rmsFloor);
    history = reportIteration(history, state, options, rms, frameShapes, distance, modes, scale, ...
                              showIterations, done + iteration, toc(iterationStart));
    settled = (settled + 1) * (distance < options.tolerance);
    if settled >= 3
      converged = true;
      break;
    end
  end
end

function [state, history, converged, timing] = acceleratedStage(state, data, options, modes, timing, scale, showIterations, done)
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
% row; the stop rule's estimate is applied to the RMS at the end of each
% cycle (windows of one cycle of 2 stride + 1 iterations, against the plain
% iteration's 10), and needs 3 cycles in a row below the tolerance.
  history = zeros(0, 6);
  converged = false;
  values = zeros(1, 0);
  settled = 0;
  distance = Inf;
  stepGrowth = 4;
  stepLimit = 1;
  stride = 8;
  cycleWindow = 1;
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
    values(end + 1) = rms; %#ok<AGROW>
    distance = distanceToFixedPoint(values, cycleWindow) / max(rms, data.rmsFloor);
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
  [state.Q, state.cameraRows, predicted, ownDescents] = ...
      refineRotations(filled, frameShapes, state.Q, state.cameraRows, predicted, data.order, state.sweeping);
  state.sweeping = state.sweeping && ownDescents < F / 2;
  timing.rotations = timing.rotations + toc(clock);

  offsets = data.W - predicted;
  offsets(data.missingEntries) = 0;
  state.translations = reshape(sum(offsets, 2), 2, F) ./ data.pointCounts;
  offsets = bsxfun(@minus, offsets, reshape(state.translations, 2, 1, F));
  offsets(data.missingEntries) = 0;
  rms = sqrt(sum(offsets(:) .^ 2) / (2 * data.observedCount));
end

function distance = distanceToFixedPoint(values, window)
% The remaining change of a linearly converging sequence, estimated from its
% last two windows of window iterations: with D1 and D2 the net changes over the
% two windows, the contraction per window is r = D2 / D1 and what remains is
% D2 * r / (1 - r).  Net changes over a window are robust to iterations that
% zig-zag; while the changes do not shrink the distance is Inf.
  n = numel(values);
  if n <= 2 * window
    distance = Inf;
    return;
  end
  D1 = abs(values(n - window) - values(n - 2 * window));
  D2 = abs(values(n) - values(n - window));
  if D2 == 0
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
% 2F x P tracks) span a plane in the image, beyond rounding; when none does,
% no frame determines a camera rotation.
  F = size(tracks, 1) / 2;
  spans = false;
  for f = 1:F
    s = svd(tracks(2 * f - 1:2 * f, :));
    if s(2) > 1e-10 * s(1)
      spans = true;
      return;
    end
  end
end

function Q = unitQuaternions(Q)
% Each column scaled to unit length, first by its largest entry so that no square overflows or underflows.
  Q = bsxfun(@rdivide, Q, max(abs(Q), [], 1));
  Q = bsxfun(@rdivide, Q, sqrt(sum(Q .^ 2, 1)));
end

function options = parseOptions(arguments)
% Name-value options, names case-insensitive; unknown names are errors.
  options = struct('maxIterations', 20000, 'tolerance', 1e-5, 'display', 'final', ...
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

%!function [W, S] = smoothSequence(P, F, K, noise, seed)
%! % A camera turning smoothly by half a turn about a tilted axis, and
%! % coefficients that change smoothly from frame to frame.
%!   randn('state', seed);
%!   H = randn(3, P, K + 1);
%!   for k = 1:K
%!     H(:, :, k + 1) = H(:, :, k + 1) / (k + 1);
%!   end
%!   z = cumsum(randn(K, F) * 0.3, 2);
%!   z = z - repmat(mean(z, 2), 1, F);
%!   W = zeros(2, P, F);
%!   S = zeros(3, P, F);
%!   for f = 1:F
%!     t = pi * (f - 1) / (F - 1);
%!     R = [cos(t), 0, sin(t); 0, 1, 0; -sin(t), 0, cos(t)] * [1, 0, 0; 0, cos(0.3), -sin(0.3); 0, sin(0.3), cos(0.3)];
%!     S(:, :, f) = H(:, :, 1) + reshape(reshape(H(:, :, 2:end), 3 * P, K) * z(:, f), 3, P);
%!     W(:, :, f) = R(1:2, :) * S(:, :, f) + noise * randn(2, P);
%!   end
%!endfunction

%!test
%! % Noise-free tracks: the shapes come back up to a mirror image, from
%! % either layout, and identical calls give identical bits whatever the
%! % host's random generators hold.
%! [W, S] = syntheticSequence(25, 40, 2, 0, 1);
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(info.converged);
%! assert(info.start, 'nonrigid');
%! assert(size(shapes), [3, 25, 40]);
%! assert(size(info.basis), [3, 25, 3]);
%! assert(size(info.quaternions), [4, 40]);
%! assert(any(strcmp(info.path, {'coarseToFine', 'direct'})));
%! assert(info.stages(end, 1), 2);
%! stacked = reshape(permute(W, [1, 3, 2]), 80, 25);
%! rand('seed', 7); randn('seed', 7); rand('state', 3);
%! again = reconstructShape(stacked, 2, 'Display', 'off');
%! assert(isequal(again, shapes));

%!test
%! % Noisy tracks from a smoothly turning camera: the fit reaches the noise
%! % level, the temporal coefficient is learnt, and shapes and the returned
%! % model agree.
%! noise = 0.01;
%! [W, S] = smoothSequence(30, 60, 2, noise, 2);
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! ratio = info.history(end, 1) / noise;
%! assert(ratio > 0.8 && ratio < 1.1);
%! assert(sqrt(info.noiseVariance) / noise > 0.8 && sqrt(info.noiseVariance) / noise < 1.1);
%! assert(reconstructionError(shapes, S) < 0.02);
%! assert(info.temporalCoefficient > 0.5 && info.temporalCoefficient <= 0.9999);
%! model = reshape(reshape(info.basis, 90, 3) * [ones(1, 60); info.coefficients], 3, 30, 60);
%! assert(shapes, model, 1e-12);
%! assert(info.depthDetermination > 0.1);
%! [plain, plainInfo] = reconstructShape(W, 2, 'Display', 'off', 'TemporalPrior', false, 'CoarseToFine', false);
%! assert(plainInfo.temporalCoefficient, 0);
%! assert(size(plainInfo.stages, 1), 1);
%! assert(reconstructionError(plain, S) < 0.03);

%!test
%! % The accelerated iteration reaches the plain one's fixed point in fewer
%! % iterations, with identical bits from identical calls. One mode fitted
%! % to four: a fit that drifts slowly along a flat valley, where the plain
%! % iteration needs many iterations.
%! [W, S] = smoothSequence(30, 100, 4, 0.03, 12);
%! [plain, plainInfo] = reconstructShape(W, 1, 'Display', 'off', 'Acceleration', false);
%! [fast, fastInfo] = reconstructShape(W, 1, 'Display', 'off');
%! assert(plainInfo.converged && fastInfo.converged);
%! assert(fastInfo.iterations < plainInfo.iterations);
%! assert(fastInfo.history(end, 1) <= plainInfo.history(end, 1) * (1 + 1e-5));
%! assert(abs(fastInfo.history(end, 1) / plainInfo.history(end, 1) - 1) < 1e-4);
%! assert(reconstructionError(fast, plain) < 0.05);
%! assert(abs(fastInfo.temporalCoefficient - plainInfo.temporalCoefficient) < 1e-3);
%! again = reconstructShape(W, 1, 'Display', 'off', 'Acceleration', true);
%! assert(isequal(again, fast));

%!test
%! % A translation of every frame moves only info.translations; a change of
%! % units by a power of two scales every result exactly, and any other
%! % scale, however large or small, gives the same shapes in its units.
%! [W, S] = syntheticSequence(20, 30, 1, 0.01, 3);
%! [shapes, info] = reconstructShape(W, 1, 'Display', 'off');
%! offsets = 10 * randn(2, 30);
%! [moved, movedInfo] = reconstructShape(W + repmat(reshape(offsets, 2, 1, 30), [1, 20, 1]), 1, 'Display', 'off');
%! assert(abs(reconstructionError(moved, S) / reconstructionError(shapes, S) - 1) < 1e-4);
%! assert(movedInfo.translations - info.translations, offsets, 1e-6);
%! assert(isequal(reconstructShape(W * 2 ^ 600, 1, 'Display', 'off'), shapes * 2 ^ 600));
%! assert(isequal(reconstructShape(W * 2 ^ -600, 1, 'Display', 'off'), shapes * 2 ^ -600));
%! for s = [1e154, 1e-170]
%!   scaled = reconstructShape(W * s, 1, 'Display', 'off') / s;
%!   assert(abs(reconstructionError(scaled, S) / reconstructionError(shapes, S) - 1) < 1e-4);
%! end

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
%! % K = 0 is the rigid model; given rotations are used as they are, at any
%! % length of the quaternions.
%! [W, S] = syntheticSequence(15, 20, 0, 0, 5);
%! [shapes, info] = reconstructShape(W, 0, 'Display', 'off');
%! assert(info.start, 'rigid');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(size(info.coefficients), [0, 20]);
%! [~, again] = reconstructShape(W, 0, 'Display', 'off', 'Quaternions', info.quaternions);
%! assert(again.start, 'given');
%! for s = [1e160, 1e-160]
%!   [long, longInfo] = reconstructShape(W, 0, 'Display', 'off', 'Quaternions', s * info.quaternions);
%!   assert(reconstructionError(long, S) < 1e-3);
%!   assert(longInfo.history(end, 1) < 1e-6);
%! end

%!test
%! % A camera that never turns: given as rotations, the depth no view sees
%! % comes out zero (not arbitrary) and the weak motion is reported.
%! [W, S] = syntheticSequence(15, 20, 1, 0, 6);
%! for f = 1:20
%!   W(:, :, f) = S(1:2, :, f);
%! end
%! Q = repmat([1; 0; 0; 0], 1, 20);
%! warning('off', 'reconstructShape:notConverged', 'local');
%! lastwarn('');
%! [shapes, info] = reconstructShape(W, 1, 'Display', 'off', 'Quaternions', Q, 'MaxIterations', 50);
%! [~, id] = lastwarn();
%! assert(id, 'reconstructShape:weakMotion');
%! assert(info.depthDetermination < 1e-12);
%! assert(max(abs(shapes(3, :))) < 1e-9 * max(abs(shapes(:))));
%! again = reconstructShape(W, 1, 'Display', 'off', 'Quaternions', Q, 'MaxIterations', 50);
%! assert(isequal(again, shapes));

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
%! line = randn(2, 10, 8);
%! line(2, :, :) = 3 * line(1, :, :) - 1;              % every frame's points on one line
%! cases = {
%!   {'x', 1},                        'reconstructShape:invalidInput'
%!   {complex(W), 1},                 'reconstructShape:invalidInput'
%!   {sparse(randn(16, 10)), 1},      'reconstructShape:invalidInput'
%!   {{W}, 1},                        'reconstructShape:invalidInput'
%!   {randn(3, 10, 8), 1},            'reconstructShape:invalidShape'
%!   {randn(15, 10), 1},              'reconstructShape:invalidShape'
%!   {randn(2, 10), 1},               'reconstructShape:invalidShape'
%!   {randn(2, 2, 8), 0},             'reconstructShape:invalidShape'
%!   {randn(2, 3, 8), 0},             'reconstructShape:invalidShape'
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
%!   {W, 1, 'Quaternions', zeros(4, 8)}, 'reconstructShape:invalidInput'
%!   {W, 1, 'TemporalPrior', 'yes'},  'reconstructShape:invalidInput'
%!   {W, 1, 'CoarseToFine', 2},       'reconstructShape:invalidInput'
%!   {W, 1, 'Acceleration', 'on'},    'reconstructShape:invalidInput'
%!   {zeros(2, 6, 5), 1},             'reconstructShape:degenerate'
%!   {line, 1},                       'reconstructShape:degenerate'
%!   {line * 1e154, 1},               'reconstructShape:degenerate'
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
%! % A frame whose points coincide starts from its neighbour's camera and
%! % still gets a shape; tracks that are large or small but not degenerate
%! % are not refused as such.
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
