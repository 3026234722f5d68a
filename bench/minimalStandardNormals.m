function [g, state] = minimalStandardNormals(n, state)
% [g, state] = minimalStandardNormals(n, state): n standard normal draws
% by the Box-Muller transform of 2n minimal-standard uniforms
% (minimalStandardUniforms), continuing from state, and the state after.
[u, state] = minimalStandardUniforms(2 * n, state);
g = sqrt(-2 * log(u(1:2:end))) .* cos(2 * pi * u(2:2:end));
end
