% makeStartReference: prints tests/core/startReference.h, the inputs and
% the outputs of the toolbox's .m start steps (reconstructShape/private) on
% small noisy tracks, for the C++ start steps to be compared against.
% Run from the project's root:
%   octave-cli --eval "addpath('reconstructShape/private'); addpath('tests/core'); makeStartReference"
function makeStartReference()
  P = 10;
  F = 16;
  K = 1;
  z = standardNormals(4 * F + 3 * P * (K + 1) + K * F + 2 * P * F, 7);
  Q = reshape(z(1:4 * F), 4, F);
  at = 4 * F;
  basis = reshape(z(at + (1:3 * P * (K + 1))), 3, P, K + 1);
  basis = bsxfun(@minus, basis, mean(basis, 2));
  at = at + 3 * P * (K + 1);
  coefficients = 0.4 * reshape(z(at + (1:K * F)), K, F);
  at = at + K * F;
  noise = 0.01 * reshape(z(at + (1:2 * P * F)), 2, P, F);
  rows = cameraRowsFromQuaternions(Q);
  centred = zeros(2, P, F);
  for f = 1:F
    shape = basis(:, :, 1) + basis(:, :, 2) * coefficients(1, f);
    centred(:, :, f) = [rows(f, :); rows(F + f, :)] * shape + noise(:, :, f);
  end
  centred = bsxfun(@minus, centred, mean(centred, 2));
  tracks = reshape(permute(centred, [1, 3, 2]), 2 * F, P);

  % Completion: four points knocked out of shifted tracks.
  observed = true(P, F);
  observed(2, 1) = false;
  observed(5, 3) = false;
  observed(5, 4) = false;
  observed(8, 6) = false;
  observed(10, 16) = false;
  W = bsxfun(@plus, centred, reshape(1:2 * F, 2, 1, F));
  W(:, ~observed) = NaN;
  [filled, translations] = completeTracks(W, observed, 6, 200);

  [nonrigidRows, nonrigidValue] = nonrigidStart(tracks, 2, 3, 1);
  rigidRows = rigidStart(tracks);
  flips = [1; -1; -1; 1; -1; 1; 1; 1; -1; -1; 1; -1; 1; 1; -1; 1];
  flipped = rigidRows;
  flipped(1:2:end, :) = bsxfun(@times, flipped(1:2:end, :), flips);
  flipped(2:2:end, :) = bsxfun(@times, flipped(2:2:end, :), flips);
  [signedRows, meanShape] = resolveSigns(flipped, centred);
  startQ = quaternionsFromRows(signedRows);
  startRows = cameraRowsFromQuaternions(startQ);
  [firstBasis, noiseVariance] = initialBasis(centred, startRows, meanShape, 2);
  % The corrective cost's minimiser from one fixed start on a fixed motion.
  motion = reshape(z(1:2 * F * 6), 2 * F, 6);
  g0 = reshape(z(2 * F * 6 + (1:18)), 6, 3);
  [gMin, vMin, itMin] = minimizeBfgs(@(x) correctiveCost(motion, x), g0, 400, 1e-9);
  % Sweep order with ties: frames 2 and 4 (1-based) are equal.
  sweepQ = [1 0 0 0; 0.9 0.1 0 0; 0.8 0.3 0 0; 0.9 0.1 0 0; 0.2 0.9 0.1 0; 0.7 -0.2 0.1 0]';
  order = sweepOrder(sweepQ);

  out = fopen('tests/core/startReference.h', 'w');
  fprintf(out, '// Written by tests/core/makeStartReference.m from the toolbox''s .m start\n');
  fprintf(out, '// steps: inputs and outputs the C++ start steps are compared against.\n');
  fprintf(out, '#pragma once\n\n#include <cmath>\n#include <cstdint>\n#include <vector>\n\nnamespace startReference {\n\n');
  fprintf(out, 'constexpr int32_t P = %d, F = %d;\n', P, F);
  emit(out, 'tracks', tracks);
  emit(out, 'centred', centred);
  emit(out, 'W', W);
  emit(out, 'observed', double(observed));
  emit(out, 'filled', filled);
  emit(out, 'translations', translations);
  emit(out, 'nonrigidRows', nonrigidRows);
  emit(out, 'nonrigidValue', nonrigidValue);
  emit(out, 'rigidRows', rigidRows);
  emit(out, 'flips', flips);
  emit(out, 'signedRows', signedRows);
  emit(out, 'meanShape', meanShape);
  emit(out, 'startQ', startQ);
  emit(out, 'firstBasis', firstBasis);
  emit(out, 'noiseVariance', noiseVariance);
  emit(out, 'motion', motion);
  emit(out, 'g0', g0);
  emit(out, 'gMin', gMin);
  emit(out, 'vMin', vMin);
  emit(out, 'itMin', itMin);
  emit(out, 'sweepQ', sweepQ);
  emit(out, 'order', order - 1);
  fprintf(out, '\n}  // namespace startReference\n');
  fclose(out);
end

function emit(out, name, values)
  values = values(:);
  fprintf(out, 'const std::vector<double> %s = {', name);
  for i = 1:numel(values)
    if mod(i - 1, 4) == 0
      fprintf(out, '\n    ');
    end
    if isnan(values(i))
      fprintf(out, 'NAN, ');
    else
      fprintf(out, '%.17g, ', values(i));
    end
  end
  fprintf(out, '};\n');
end
