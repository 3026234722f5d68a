// Quaternions made unit without over- or underflow.
#pragma once
#include <cstdint>

// Q is 4 x F, every column non-zero and finite. unit (4 x F; may be Q
// itself) <- each column divided first by its largest-magnitude entry, so
// that no square over- or underflows, then by its length.
void unitQuaternions(const double* Q, int32_t F, double* unit);
