% coreAgainstReference: reconstructShape (the compiled core, its
% alternating solver) against reconstructShapeReference (the same
% reconstruction in .m code) on small
% synthetic tracks and on pickup: the shapes agree to 1e-8 (up to one
% orthogonal map of the whole sequence, a mirror allowed), with the same
% iterations, stages, path, start, warnings and output-function calls; the
% refused inputs raise the same identifiers. The reference keeps the model's
% frame, as the core does with 'ObjectFrame', 'model', and keeps every
% shape's depth, as the core does with 'UndeterminedDepth', 'estimated'.

randn('state', 11);
rand('state', 11);
P = 14;
F = 24;
% A smoothly turning camera over a shape of K modes with smooth coefficients.
tracks = cell(1, 3);
for K = 0:2
  H = randn(3, P, K + 1);
  z = cumsum(0.3 * randn(K, F), 2);
  W = zeros(2, P, F);
  for f = 1:F
    t = pi * (f - 1) / (F - 1);
    R = [cos(t), 0, sin(t); 0, 1, 0; -sin(t), 0, cos(t)] * [1, 0, 0; 0, cos(0.3), -sin(0.3); 0, sin(0.3), cos(0.3)];
    S = H(:, :, 1) + reshape(reshape(H(:, :, 2:end), 3 * P, K) * z(:, f), 3, P);
    W(:, :, f) = R(1:2, :) * S + repmat(randn(2, 1), 1, P) + 0.01 * randn(2, P);
  end
  tracks{K + 1} = W;
end
% The warnings are compared, not shown.
warningState = warning('off', 'all');
% Every difference is collected and reported, the test failing at the end.
failures = {};
withMissing = tracks{3};
withMissing(:, rand(P, F) < 0.15) = NaN;
withMissing(2, 5, 9) = NaN;
% More points than twice the frames: the tracks' SVDs take the wide
% matrix's way (a triangular factor of the tracks' transpose), missing
% entries included.
wideP = 60;
wideF = 12;
H = randn(3, wideP, 3);
z = cumsum(0.3 * randn(2, wideF), 2);
wide = zeros(2, wideP, wideF);
for f = 1:wideF
  t = pi * (f - 1) / (wideF - 1);
  R = [cos(t), 0, sin(t); 0, 1, 0; -sin(t), 0, cos(t)] * [1, 0, 0; 0, cos(0.3), -sin(0.3); 0, sin(0.3), cos(0.3)];
  S = H(:, :, 1) + reshape(reshape(H(:, :, 2:end), 3 * wideP, 2) * z(:, f), 3, wideP);
  wide(:, :, f) = R(1:2, :) * S + repmat(randn(2, 1), 1, wideP) + 0.01 * randn(2, wideP);
end
wide(:, rand(wideP, wideF) < 0.1) = NaN;
[~, rigidInfo] = reconstructShapeReference(tracks{1}, 0, 'Display', 'off');
[~, oneModeInfo] = reconstructShapeReference(tracks{2}, 1, 'Display', 'off', 'MaxIterations', 40);
pickup = load(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'data', 'pickup.mat'));

% name, W, K, options. The non-rigid start's corrective minimiser stops at
% its tolerance, at a point that depends on the rounding of its own path,
% and its factorization is fixed only up to one orthogonal map of the whole
% sequence (the signs of singular vectors, which LAPACK and the core choose
% differently): the core's start agrees with the reference's to about 1e-7,
% and from there the two iterate the same model along paths that differ by
% that much. Those cases are held to the same start cost (to 1e-6), the
% same start ('MaxIterations', 0, to 1e-5) and the same answer (to 1e-3);
% the rigid and given starts to 1e-8 throughout (their shapes to 1e-6 with modes). Those run the plain
% iteration to the stop, or the accelerated one for fewer iterations than
% it takes to its fixed point: there, its extrapolations are kept or
% rejected on RMS differences at the rounding level, which the two orders
% of summation decide differently.
cases = {
  'rigid',                       tracks{1}, 0, {'Acceleration', false}
  'rigid, accelerated',          tracks{1}, 0, {'MaxIterations', 150}
  'rigid, given rotations',      tracks{1}, 0, {'Quaternions', 3 * rigidInfo.quaternions}
  'one mode',                    tracks{2}, 1, {}
  'one mode, the start alone',   tracks{2}, 1, {'MaxIterations', 0}
  'two modes, the start alone',  withMissing, 2, {'MaxIterations', 0}
  'one mode, given rotations',   tracks{2}, 1, {'Quaternions', oneModeInfo.quaternions, 'MaxIterations', 60}
  'one mode, rigid start',       tracks{2}, 1, {'Start', 'rigid', 'MaxIterations', 60}
  'two modes',                   tracks{3}, 2, {}
  'two modes, direct',           tracks{3}, 2, {'CoarseToFine', false}
  'two modes, plain iteration',  tracks{3}, 2, {'Acceleration', false, 'MaxIterations', 300}
  'two modes, no prior',         tracks{3}, 2, {'TemporalPrior', false, 'Starts', 3, 'Seed', 5}
  'two modes, missing entries',  withMissing, 2, {}
  'two modes, 2F x P layout',    reshape(permute(tracks{3}, [1, 3, 2]), 2 * F, P), 2, {'MaxIterations', 50}
  'pickup, three modes',         pickup.W, 3, {'MaxIterations', 30}
  'wide, rigid, the start alone', wide, 0, {'MaxIterations', 0}
  'wide, rigid',                 wide, 0, {'MaxIterations', 40}
  'wide, two modes',             wide, 2, {'MaxIterations', 60}
};

% The relative difference of two shape sequences after the one orthogonal
% map (a mirror allowed) that best aligns the whole of one to the other.
globalDifference = @(X, T, U, V) norm(reshape(T, 3, []) - U * V' * reshape(X, 3, []), 'fro') / norm(reshape(T, 3, []), 'fro');
for c = 1:size(cases, 1)
  [name, W, K, options] = cases{c, :};
  lastwarn('');
  [reference, referenceInfo] = reconstructShapeReference(W, K, 'Display', 'off', options{:});
  [~, referenceWarning] = lastwarn();
  lastwarn('');
  [shapes, info] = reconstructShape(W, K, 'Display', 'off', options{:}, 'Solver', 'alternating', 'ObjectFrame', 'model', ...
                                    'UndeterminedDepth', 'estimated');
  [~, coreWarning] = lastwarn();
  % Weak motion is judged by the likelihood's profile along the depth,
  % which the reference does not compute; it is tested on its own.
  if strcmp(coreWarning, 'reconstructShape:weakMotion')
    coreWarning = '';
  end

  if ~isequal(size(shapes), size(reference))
    error('%s: shapes of size %s', name, mat2str(size(shapes)));
  end
  [U, ~, V] = svd(reshape(reference, 3, []) * reshape(shapes, 3, [])');
  difference = globalDifference(shapes, reference, U, V);
  perFrame = reconstructionError(shapes, reference);
  fprintf('%-28s %5d iterations, %s path, %s start: shapes differ by %.2g (per frame %.2g)\n', ...
          name, info.iterations, info.path, info.start, difference, perFrame);
  startOnly = false;
  for i = 1:2:numel(options) - 1
    if strcmp(options{i}, 'MaxIterations') && options{i + 1} == 0
      startOnly = true;
    end
  end
  if strcmp(info.start, 'nonrigid')
    % The same start and the same answer, not the same path to it. Where
    % the two ways to K end at nearly the same fit, which one is kept can
    % differ too (each has its own start).
    sameAnswer = startOnly || ~(info.converged && referenceInfo.converged) || ...
                 abs(info.history(end, 1) / referenceInfo.history(end, 1) - 1) < 1e-4;
    checks = {
      isequal(fieldnames(info), fieldnames(referenceInfo)), 'the info fields differ'
      perFrame < 1e-3 && (~startOnly || perFrame < 1e-5), sprintf('the shapes differ by %.3g per frame', perFrame)
      info.converged == referenceInfo.converged, sprintf('converged %d against %d', info.converged, referenceInfo.converged)
      ~strcmp(info.path, referenceInfo.path) || abs(info.startCost / referenceInfo.startCost - 1) < 1e-6, sprintf('the start cost differs by %.3g', info.startCost / referenceInfo.startCost - 1)
      sameAnswer, 'the final RMS differs'
    };
    for i = 1:size(checks, 1)
      if ~checks{i, 1}
        failures{end + 1} = sprintf('%s: %s', name, checks{i, 2}); %#ok<SAGROW>
        fprintf('  %s\n', failures{end});
      end
    end
    continue;
  end
  sameStages = isequal(size(info.stages), size(referenceInfo.stages));
  % With modes, the rotation cost's covariance term is summed in another
  % order (the reference adds it as three points of its own), and the
  % descents' step halvings carry that rounding along: 1e-6 there.
  shapeTolerance = 1e-8;
  if K > 0
    shapeTolerance = 1e-6;
  end
  sameHistory = isequal(size(info.history), size(referenceInfo.history));
  checks = {
    isequal(fieldnames(info), fieldnames(referenceInfo)), 'the info fields differ'
    difference < shapeTolerance && perFrame < shapeTolerance, sprintf('the shapes differ by %.3g (per frame %.3g)', difference, perFrame)
    info.iterations == referenceInfo.iterations, sprintf('%d iterations against %d', info.iterations, referenceInfo.iterations)
    strcmp(info.path, referenceInfo.path), sprintf('path %s against %s', info.path, referenceInfo.path)
    strcmp(info.start, referenceInfo.start), sprintf('start %s against %s', info.start, referenceInfo.start)
    sameStages && isequal(info.stages(:, [1, 5, 6]), referenceInfo.stages(:, [1, 5, 6])), 'the stages differ'
    sameStages && max(max(abs(info.stages(:, 2:4) - referenceInfo.stages(:, 2:4)))) <= 1e-8 * max(1, max(max(abs(referenceInfo.stages(:, 2:4))))), 'the stages'' fit differs'
    sameHistory, 'the history differs in length'
    info.converged == referenceInfo.converged, sprintf('converged %d against %d', info.converged, referenceInfo.converged)
    info.missing == referenceInfo.missing, sprintf('%d missing against %d', info.missing, referenceInfo.missing)
    isequal(size(info.basis), size(referenceInfo.basis)) && isequal(size(info.coefficients), size(referenceInfo.coefficients)), 'the basis or the coefficients differ in size'
    abs(info.noiseVariance / referenceInfo.noiseVariance - 1) < 1e-8, 'the noise variance differs'
    abs(info.temporalCoefficient - referenceInfo.temporalCoefficient) < 1e-8, 'a differs'
    max(abs(info.translations(:) - referenceInfo.translations(:))) <= 1e-8 * max(abs(referenceInfo.translations(:))), 'the translations differ'
    strcmp(coreWarning, referenceWarning), sprintf('warning ''%s'' against ''%s''', coreWarning, referenceWarning)
  };
  for i = 1:size(checks, 1)
    if ~checks{i, 1}
      failures{end + 1} = sprintf('%s: %s', name, checks{i, 2}); %#ok<SAGROW>
      fprintf('  %s\n', failures{end});
    end
  end
end

% The output function is called after the same iterations with the same
% state (one path: the numbering is the same), its shapes in W's units.
logs = cell(1, 2);
functions = {@reconstructShapeReference, @reconstructShape};
% The same, with neither the search, the automatic start's leading path nor
% the steady-camera path (which the reference does not have): these calls
% stop unconverged on purpose. A 'Start' the call gives replaces the
% non-rigid one.
searchless = {@reconstructShapeReference, ...
              @(W, K, varargin) reconstructShape(W, K, 'Start', 'nonrigid', varargin{:}, 'Search', false, ...
                                                 'CameraPrior', 0)};
for i = 1:2
  logs{i} = containers.Map('KeyType', 'double', 'ValueType', 'any');
  record = @(shapes, state) recordIteration(logs{i}, state.iteration, [], @(s, st) [st.modes, st.rms, norm(s(:))], shapes, state);
  searchless{i}(tracks{2}, 1, 'Display', 'off', 'MaxIterations', 40, 'Start', 'rigid', 'OutputFcn', record);
end
seen = cell2mat(values(logs{1})');
coreSeen = cell2mat(values(logs{2})');
if ~isequal(cell2mat(keys(logs{1})), cell2mat(keys(logs{2}))) || ...
   ~(isequal(seen(:, 1), coreSeen(:, 1)) && max(max(abs(seen(:, 2:3) - coreSeen(:, 2:3)) ./ abs(seen(:, 2:3)))) < 1e-8)
  failures{end + 1} = sprintf('the output function saw other iterations or states (%d calls against %d)', ...
                              size(coreSeen, 1), size(seen, 1));
end
% With both paths, the coarse-to-fine path's iterations are numbered from 1
% again, after the direct path's.
for i = 1:2
  logs{i} = containers.Map('KeyType', 'double', 'ValueType', 'any');
  record = @(shapes, state) recordIteration(logs{i}, state.iteration, [], @(s, st) st.modes, shapes, state);
  searchless{i}(tracks{3}, 2, 'Display', 'off', 'MaxIterations', 4, 'Acceleration', false, 'OutputFcn', record);
end
seen = cell2mat(values(logs{1})');        % rows [modes, seconds]
coreSeen = cell2mat(values(logs{2})');
if ~isequal(cell2mat(keys(logs{1})), cell2mat(keys(logs{2}))) || ~isequal(seen(:, 1), coreSeen(:, 1))
  failures{end + 1} = sprintf('with both paths the output function saw the iterations %s (modes %s) against %s (modes %s)', ...
                              mat2str(cell2mat(keys(logs{2}))), mat2str(coreSeen(:, 1)'), ...
                              mat2str(cell2mat(keys(logs{1}))), mat2str(seen(:, 1)'));
end
% An error in the output function ends both with that error.
for i = 1:2
  try
    searchless{i}(tracks{2}, 1, 'Display', 'off', 'OutputFcn', @(shapes, state) error('test:stop', 'stop at %d', state.iteration));
    error('the output function''s error was not raised');
  catch err
    if ~(strcmp(err.identifier, 'test:stop') && strcmp(err.message, 'stop at 1'))
      failures{end + 1} = sprintf('an error in the output function raised %s: %s', err.identifier, err.message);
    end
  end
end

% 'iter' shows as many lines.
lines = zeros(1, 2);
for i = 1:2
  text = evalc('searchless{i}(tracks{2}, 1, ''Display'', ''iter'', ''MaxIterations'', 20);');
  lines(i) = numel(strfind(text, sprintf('\n')));
end
if lines(1) ~= lines(2)
  failures{end + 1} = sprintf('''iter'' shows %d lines against %d', lines(2), lines(1));
end
warning(warningState);

% Refused inputs: the same identifiers.
W = randn(2, 10, 8);
line = W;
line(2, :, :) = 3 * line(1, :, :) - 1;
sparseFrame = W;
sparseFrame(:, 1:9, 5) = NaN;
lonelyPoint = W;
lonelyPoint(:, 4, 2:8) = NaN;
refused = {
  {'x', 1}, {complex(W), 1}, {randn(3, 10, 8), 1}, {randn(2, 3, 8), 0}, {W, -1}, {W, 1.5}, {W, [1, 2]}, ...
  {W, 'a'}, {W, true}, {W, 4}, {W, int8(4)}, {W, sparse(4)}, {W, NaN}, {W, Inf}, {W, {1}}, ...
  {cat(3, W(:, :, 1:7), Inf(2, 10)), 1}, ...
  {W, 1, 'Display', 'loud'}, {W, 1, 'MaxIterations', -1}, {W, 1, 'Quaternions', ones(4, 3)}, ...
  {W, 1, 'Quaternions', zeros(4, 8)}, {W, 1, 'Quaternions', NaN(4, 8)}, {zeros(2, 6, 5), 1}, {line, 1}, ...
  {line * 1e154, 1}, {sparseFrame, 1}, {lonelyPoint, 1}, {zeros(2, 6, 5), 1, 'Quaternions', ones(4, 3)}, {W}
};
for c = 1:numel(refused)
  identifiers = cell(1, 2);
  for i = 1:2
    try
      functions{i}(refused{c}{:});
      identifiers{i} = 'no error';
    catch err
      identifiers{i} = err.identifier;
    end
  end
  if ~strcmp(identifiers{1}, identifiers{2}) || strcmp(identifiers{1}, 'no error')
    failures{end + 1} = sprintf('refused input %d: %s against %s', c, identifiers{2}, identifiers{1});
  end
end
if ~isempty(failures)
  error('coreAgainstReference: %d differences:\n  %s', numel(failures), strjoin(failures, sprintf('\n  ')));
end
disp('coreAgainstReference: the compiled reconstruction matches the reference');
