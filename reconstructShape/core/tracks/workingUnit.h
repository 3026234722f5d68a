// The power of two in which the core works, whatever W's units.
#pragma once
#include <cstddef>

// The power of two nearest (in log2, halves away from zero) the largest
// magnitude of the count values of W that are not NaN; 1 when that is 0 or
// there are none. Dividing by it is exact, so results scale back exactly,
// and no square below over- or underflows.
double workingUnit(const double* W, size_t count);
