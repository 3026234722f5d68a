function order = sweepOrder(Q)
% order = sweepOrder(Q): an order of the frames in which neighbours have
% similar rotations, for rotationSweep.
%
% rotationSweep restarts every frame from its neighbour's rotation in the
% order the frames are given, which suits a camera that moves smoothly from
% frame to frame.  Where the given order is rough (the frames of a photo
% collection, or a camera that jumps), a chain that always steps to the
% most similar remaining rotation (largest |q_i' q_j|) serves better.  Q is
% 4 x F; order is the frame order (1:F when that is at least as smooth as
% the chain).

  F = size(Q, 2);
  Q = bsxfun(@rdivide, Q, sqrt(sum(Q .^ 2, 1)));
  % The chain is grown one frame at a time against the frames still left,
  % so memory stays linear in F.
  order = zeros(1, F);
  order(1) = 1;
  left = true(1, F);
  left(1) = false;
  for i = 2:F
    similarity = abs(Q(:, order(i - 1))' * Q);
    similarity(~left) = -Inf;
    [~, next] = max(similarity);
    order(i) = next;
    left(next) = false;
  end
  Q = Q';
  chain = sum(1 - abs(sum(Q(order(1:end - 1), :) .* Q(order(2:end), :), 2)));
  given = sum(1 - abs(sum(Q(1:end - 1, :) .* Q(2:end, :), 2)));
  if given <= chain
    order = 1:F;
  end
end
