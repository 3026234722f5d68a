% shapeStdTest: info.shapeStd, each point's standard deviation in 3-D from
% the tracks' noise, against the spread of the reconstructions over draws of
% the noise, on synthetic bodies of known shape (bench/syntheticTracks.m,
% noise 1e-3 of the shape's size).
%
% The spread is measured in the model's frame (ObjectFrame 'model'), each
% draw's shapes turned onto the truth by one rotation (a reflection
% allowed): the per-frame frame conventions turn each frame by rotations of
% their own that the reported deviation does not follow. Each row: what the
% camera and the body do, K and the body's size. The ratio of the RMS
% reported deviation to the RMS observed one must lie within a factor 2
% (measured: 0.84 rigid under pi/8, 0.97 at one mode, 0.79 at three and
% 0.75 with the unexplained deformation below; with
% the curvature's blocks alone, without the likelihood's slow directions,
% it was 0.49, 0.80 and 0.37). The same holds for each frame's depth
% deviation (info.frameDepthStd) against the spread of the aligned shapes
% along the true camera's viewing direction, frame by frame.
%
% The last row adds to the tracks deformation that no K modes explain: each
% coordinate of each point follows a sinusoid of its own (0.5 to 3 cycles
% over the sequence, RMS 1e-2 of the shape's size, the same in every
% draw). The fit reads it as noise, five times the tracks' own; unscaled,
% its posterior deviation is 3.8 times the spread: the deviations are
% scaled to the part of the residual that is white in time.
cases = {
  % turn    deformation  modes  K  points  frames  unexplained
  pi / 8,   0,           0,     0, 20,     60,     0
  pi / 2,   0.3,         1,     1, 20,     60,     0
  pi / 2,   0.3,         3,     3, 40,     100,    0
  pi / 2,   0.3,         3,     3, 40,     100,    1e-2
};
range = [0.5, 2];
draws = 12;
failures = {};
for c = 1:size(cases, 1)
  [turn, deformation, modes, K, points, frames, unexplained] = cases{c, :};
  [W0, S0, R0] = syntheticTracks('Points', points, 'Frames', frames, 'Turn', turn, 'Deformation', deformation, ...
                                 'Modes', modes, 'Noise', 0);
  F = size(W0, 1) / 2;
  P = size(W0, 2);
  u = minimalStandardUniforms(4 * P, 7);
  t = (0:F - 1)' / (F - 1);
  smooth = zeros(2 * F, P);
  for p = 1:P
    for r = 1:2
      cycles = 0.5 + 2.5 * u(4 * (p - 1) + 2 * r - 1);
      smooth(r:2:end, p) = sqrt(2) * sin(2 * pi * (cycles * t + u(4 * (p - 1) + 2 * r)));
    end
  end
  smooth = unexplained * sqrt(mean(S0(:) .^ 2)) * smooth;
  truth = reshape(permute(reshape(S0, 3, F, P), [1, 3, 2]), 3, []);
  aligned = zeros(3, P * F, draws);
  reported = zeros(draws, 1);
  reportedDepth = zeros(draws, 1);
  for i = 1:draws
    W = syntheticTracks('Points', P, 'Frames', F, 'Turn', turn, 'Deformation', deformation, 'Modes', modes, ...
                        'Noise', 1e-3, 'NoiseSeed', i) + smooth;
    [shapes, info] = reconstructShape(W, K, 'Display', 'off', 'ObjectFrame', 'model');
    if ~isequal(size(info.shapeStd), [3, P, F])
      failures{end + 1} = sprintf('case %d: shapeStd is %s', c, mat2str(size(info.shapeStd))); %#ok<SAGROW>
    end
    A = reshape(shapes, 3, []);
    [U, ~, V] = svd(truth * A');
    aligned(:, :, i) = U * V' * A;
    reported(i) = mean(info.shapeStd(:) .^ 2);
    if ~isequal(size(info.frameDepthStd), [F, 1])
      failures{end + 1} = sprintf('case %d: frameDepthStd is %s', c, mat2str(size(info.frameDepthStd))); %#ok<SAGROW>
    end
    reportedDepth(i) = mean(info.frameDepthStd .^ 2);
  end
  spread = aligned - repmat(mean(aligned, 3), [1, 1, draws]);
  observed = sum(spread(:) .^ 2) / (numel(truth) * (draws - 1));
  ratio = sqrt(mean(reported) / observed);
  % Each frame's spread along its true viewing direction, relative to the
  % true shape's size per coordinate, its RMS over the frames.
  depthSpread = zeros(F, 1);
  for f = 1:F
    columns = (f - 1) * P + (1:P);
    along = reshape(R0(3, :, f) * reshape(spread(:, columns, :), 3, []), P, draws);
    depthSpread(f) = sum(along(:) .^ 2) / (P * (draws - 1)) / mean(mean(truth(:, columns) .^ 2));
  end
  depthRatio = sqrt(mean(reportedDepth) / mean(depthSpread));
  fprintf('case %d: reported over observed deviation %.3g, depth %.3g\n', c, ratio, depthRatio);
  if ~(ratio >= range(1) && ratio <= range(2))
    failures{end + 1} = sprintf('case %d: reported over observed deviation %.3g, outside [%g, %g]', c, ratio, ...
                                range(1), range(2)); %#ok<SAGROW>
  end
  if ~(depthRatio >= range(1) && depthRatio <= range(2))
    failures{end + 1} = sprintf('case %d: reported over observed depth deviation %.3g, outside [%g, %g]', c, ...
                                depthRatio, range(1), range(2)); %#ok<SAGROW>
  end
end

% A fixed camera: nothing shows depth. The fit either lets it run off, and
% its deviation dwarfs the shape, or settles nearly flat, and the depth's
% relative deviation is above the weak-motion level (the deviation of a
% nearly flat depth scales with that depth, so it is the warning that
% tells).
W = syntheticTracks('Points', 20, 'Frames', 60, 'Turn', 0, 'Deformation', 0, 'Modes', 0);
state = warning('off', 'all');
[shapes, info] = reconstructShape(W, 0, 'Display', 'off', 'ObjectFrame', 'model', 'UndeterminedDepth', 'estimated');
warning(state);
largest = max(sqrt(mean(reshape(info.shapeStd, 3, []) .^ 2, 2)));
size3d = sqrt(mean(shapes(:) .^ 2));
if ~(largest > size3d || info.depthStd > 0.04)
  failures{end + 1} = sprintf('fixed camera: largest deviation %.3g within the shape''s size %.3g, depthStd %.3g', ...
                              largest, size3d, info.depthStd);
end
if ~isempty(failures)
  error('shapeStdTest:failed', '%s', strjoin(failures, sprintf('\n')));
end
disp('shapeStdTest: passed');
