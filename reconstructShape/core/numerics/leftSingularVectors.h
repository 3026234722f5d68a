// The leading left singular vectors and the singular values of a matrix,
// without the working memory of an SVD of the whole matrix.
#pragma once
#include <cstddef>

// A is rows x columns, column-major. U (rows x count, count at most
// min(rows, columns)) <- the first count left singular vectors; values
// (min(rows, columns)) <- the singular values, largest first. The vectors'
// signs are left as the SVD gives them (fixColumnSigns fixes them).
// A wide or square A is reduced to triangularFactor's R: the SVD of R'
// (rows x rows) has A's left singular vectors and values, A is untouched
// and the working memory is a few rows x rows. A tall A is factored A = Q R
// by Householder QR in place in scratch (rows x columns: a copy of A is
// made there unless scratch is A itself, which the call then overwrites;
// nullptr to have the call allocate it), and A's left singular vectors are
// Q times those of R (columns x columns). Neither forms A A' or A' A, so
// nothing is lost to a squared condition number. False when the working
// memory cannot be had.
bool leftSingularVectors(const double* A, size_t rows, size_t columns, size_t count, double* scratch, double* U,
                         double* values);
