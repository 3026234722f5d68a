// What remains of a linearly converging sequence's change.
#pragma once

// D1 and D2 the sizes of the sequence's net changes over its last two
// windows of equally many steps, oldest first: the contraction per window is
// r = D2 / D1 and the remaining change D2 r / (1 - r). Inf while the changes
// do not shrink (r not below 1, NaN included); 0 when D2 = 0 or when both D1
// and D2 are at most roundingLevel (the values' own rounding: the limit is
// reached as closely as the values are computed).
double remainingChange(double D1, double D2, double roundingLevel);
