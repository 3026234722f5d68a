function [u, state] = minimalStandardUniforms(n, state)
% [u, state] = minimalStandardUniforms(n, state): n uniform draws in (0, 1)
% from Park and Miller's minimal standard generator, continuing from state
% (an integer in 1 .. 2^31 - 2), and the state after them. The host's
% random generators are neither used nor disturbed, so Octave and MATLAB
% give the same draws.
u = zeros(n, 1);
for i = 1:n
  state = mod(16807 * state, 2147483647);
  u(i) = state / 2147483647;
end
end
