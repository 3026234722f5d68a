function [Q, cameraRows, predicted, ownDescents, seconds] = refineRotations(W, shapes, Q, cameraRows, predicted, order, sweep)
% [Q, cameraRows, predicted, ownDescents, seconds] =
% refineRotations(W, shapes, Q, cameraRows, predicted, order, sweep): every
% frame's rotation refined for its shape, never fitting worse than before.
%
% W is 2 x P x F (complete, centred), shapes 3 x P x F, Q 4 x F with its
% camera rows cameraRows (2F x 3, basisSolve's layout), and predicted
% (2 x P x F) the shapes seen through those rows; order is the frame order
% for rotationSweep (neighbours alike).  rotationSweep restarts every frame
% from its neighbour's rotation, so its rotation for a frame can fit worse
% than the frame's current one; such a frame (clearly worse, beyond
% rounding) descends again from its own rotation, in a one-frame call,
% which is that single descent.  Without sweep, every frame takes only that
% descent.  Each frame then keeps whichever rotation fits it best, and
% predicted is returned for the new rows.  ownDescents counts the one-frame
% calls; seconds is [time of the sweep call, time of the loop of one-frame
% calls].

  F = size(W, 3);
  clock = tic;
  candidates = Q;
  currentCosts = frameCosts(W, predicted);
  candidateRows = cameraRows;
  candidatePredicted = predicted;
  candidateCosts = currentCosts;
  if sweep
    candidates(:, order) = rotationSweep(W(:, :, order), shapes(:, :, order), Q(:, order));
    seconds = [toc(clock), 0];
    candidateRows = cameraRowsFromQuaternions(candidates);
    candidatePredicted = projectShapes(candidateRows, shapes);
    candidateCosts = frameCosts(W, candidatePredicted);
    worse = find(candidateCosts > currentCosts * (1 + 1e-6) + 1e-15);
  else
    seconds = [0, 0];
    worse = 1:F;
  end
  clock = tic;
  for f = worse
    candidates(:, f) = rotationSweep(W(:, :, f), shapes(:, :, f), Q(:, f));
  end
  seconds(2) = toc(clock);
  ownDescents = numel(worse);
  if ownDescents == F
    candidateRows = cameraRowsFromQuaternions(candidates);
    candidatePredicted = projectShapes(candidateRows, shapes);
    candidateCosts = frameCosts(W, candidatePredicted);
  elseif ownDescents > 0
    ownRows = cameraRowsFromQuaternions(candidates(:, worse));
    candidateRows([worse, F + worse], :) = ownRows;
    candidatePredicted(:, :, worse) = projectShapes(ownRows, shapes(:, :, worse));
    candidateCosts(worse) = frameCosts(W(:, :, worse), candidatePredicted(:, :, worse));
  end
  improved = candidateCosts < currentCosts;
  Q(:, improved) = candidates(:, improved);
  cameraRows([improved, improved], :) = candidateRows([improved, improved], :);
  predicted(:, :, improved) = candidatePredicted(:, :, improved);
end

function costs = frameCosts(W, predicted)
% 1 x F: every frame's squared distance between its points and the prediction.
  F = size(W, 3);
  costs = reshape(sum(sum((W - predicted) .^ 2, 1), 2), 1, F);
end
