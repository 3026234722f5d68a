function values = standardNormals(count, seed)
% values = standardNormals(count, seed): count pseudo-random standard normal
% numbers (a column) that depend on seed alone.
%
% A minimal-standard multiplicative congruential generator (multiplier 16807,
% modulus 2^31 - 1, exact in double arithmetic) feeds the Box-Muller
% transform.  It leaves the host's own random generators untouched, so a
% reconstruction neither depends on nor disturbs their state, and gives the
% same numbers in MATLAB and Octave.

  modulus = 2147483647;
  state = mod(floor(abs(seed)), modulus - 1) + 1;
  pairs = ceil(count / 2);
  uniform = zeros(2 * pairs, 1);
  for i = 1:2 * pairs
    state = mod(16807 * state, modulus);
    uniform(i) = state / modulus;
  end
  radius = sqrt(-2 * log(uniform(1:2:end)));
  angle = 2 * pi * uniform(2:2:end);
  values = [radius .* cos(angle); radius .* sin(angle)];
  values = values(1:count);
end
