// Pseudo-random standard normal numbers that depend on a seed alone.
#pragma once
#include <cstddef>

// values (count entries) <- standard normal numbers from a minimal-standard
// multiplicative congruential generator (multiplier 16807, modulus
// 2^31 - 1, exact in double arithmetic, started at mod(floor(|seed|),
// 2^31 - 2) + 1, mod taken as x - y floor(x / y)) fed through the
// Box-Muller transform: with pairs = ceil(count / 2) and uniform numbers
// u_1, u_2, ... (one pair per draw), the first `pairs` values are
// r_j cos(t_j) and the next ones r_j sin(t_j), where r_j =
// sqrt(-2 log u_{2j-1}) and t_j = 2 pi u_{2j}; the list is cut at count.
// The toolbox's .m reference draws the same numbers, so a seed gives the
// same starts in both.
void standardNormals(size_t count, double seed, double* values);
