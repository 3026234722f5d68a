// The nearest pair of orthonormal rows to every frame's two rows.
#pragma once
#include <cstdint>

// A is 2F x 3 (frame f in rows 2f and 2f + 1, column-major). rows (2F x 3,
// the same layout; may be A itself) <- per frame (A_f A_f')^(-1/2) A_f, the
// orthonormal pair nearest to A_f in the Frobenius norm, in closed form: with
// X = A_f A_f' = [a b; b c], d = sqrt(max(ac - b^2, 0)) and
// s = sqrt(a + c + 2d), X^(-1/2) = s (X + d I)^(-1). A frame of rank below
// two gives non-finite rows.
void orthonormalRows(const double* A, int32_t F, double* rows);
