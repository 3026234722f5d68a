// The triangular factor of a wide matrix's transpose, formed block by block.
#pragma once
#include <cstddef>

// A is rows x columns, column-major. R (rows x rows, column-major, upper
// triangular) <- the R of a QR factorization A' = Q R, so that R' R = A A':
// A's left singular vectors and singular values are those of R'. A's
// columns are taken in blocks of a few times rows; each block, as rows, is
// stacked under the R so far and the stack reduced by Householder QR in
// place (Q is never formed), so the working memory is a few rows x rows
// however many columns A has, and no accuracy is lost as it would be to
// A A'. False when the working memory cannot be had.
bool triangularFactor(const double* A, size_t rows, size_t columns, double* R);
