function [shape, fit] = rigidMeanShape(first, second, W)
% [shape, fit] = rigidMeanShape(first, second, W): the shape (3 x P) that
% best explains every frame of the centred tracks W (2 x P x F) under its
% camera rows (first and second: F x 3, frame f's rows in row f), and per
% frame the inner product <W_f, R_f * shape> (negative when the frame is
% explained better by the opposite sign of its rows).
  [~, P, F] = size(W);
  u = reshape(W(1, :, :), P, F);
  v = reshape(W(2, :, :), P, F);
  normal = first' * first + second' * second;
  rhs = first' * u' + second' * v';
  % pinv: when every frame shares one viewing direction the depth is not
  % determined, and the shape then lies in the image plane.
  shape = pinv(normal) * rhs;
  fit = sum((first * shape) .* u', 2) + sum((second * shape) .* v', 2);
end
