// x <- inv(L) x for a lower triangular K x K column-major L, by plain
// loops in the order of Eigen's vector solve (triangularView<Lower>()
// .solveInPlace on a column), so that the two give the same bits.
#pragma once

#include <cstdint>

// The largest K for which forwardSubstitution is Eigen's order: Eigen's
// vector solve works in panels of this many columns, and beyond one panel
// it updates the rest of x by a matrix-vector product of another order.
const int32_t forwardSubstitutionLimit = 8;

// Column by column of L: when x_j is not zero, x_j /= l_jj, then
// x_i -= x_j l_ij for i > j (a zero x_j, of either sign, is left as it is
// and changes nothing below it). Requires K <= forwardSubstitutionLimit
// for Eigen's bits; the result is inv(L) x for any K.
void forwardSubstitution(const double* lower, int32_t K, double* x);

// forwardSubstitution on each of the columns of the K x columns
// column-major b (column c at b + Kc), with every column's bits those of
// forwardSubstitution on it alone.
void forwardSubstitutionColumns(const double* lower, int32_t K, double* b, int32_t columns);
