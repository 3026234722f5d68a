// Small dense numerics the stages share: singular vectors and the
// triangular factor they start from, the pseudo-inverse solve, signs of
// singular vectors, standard normal draws, and min and max as the
// reference computes them.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <cstddef>

// max and min of two values as the toolbox's reference computes them: a NaN
// operand gives the other one.

inline double maxIgnoringNaN(double x, double y)
{
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return x >= y ? x : y;
}

inline double minIgnoringNaN(double x, double y)
{
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return x <= y ? x : y;
}

// The leading left singular vectors and the singular values of a matrix,
// without the working memory of an SVD of the whole matrix.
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

// The triangular factor of a wide matrix's transpose, formed block by block.
// A is rows x columns, column-major. R (rows x rows, column-major, upper
// triangular) <- the R of a QR factorization A' = Q R, so that R' R = A A':
// A's left singular vectors and singular values are those of R'. A's
// columns are taken in blocks of a few times rows; each block, as rows, is
// stacked under the R so far and the stack reduced by Householder QR in
// place (Q is never formed), so the working memory is a few rows x rows
// however many columns A has, and no accuracy is lost as it would be to
// A A'. False when the working memory cannot be had.
bool triangularFactor(const double* A, size_t rows, size_t columns, double* R);

// x = pinv(A) b, with the pseudo-inverse's usual cut-off.
// x (A.cols() x b.cols()) <- V diag(1/sigma_i for sigma_i > tau, else 0) U' b
// from the thin SVD A = U diag(sigma) V', tau = max(rows, cols) sigma_max
// eps: the minimum-norm least-squares solution, as a pseudo-inverse gives
// it, directions below the cut-off (those the data leave undetermined)
// coming out zero. Throws std::bad_alloc when the decomposition's memory
// cannot be had.
void pseudoInverseSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& b,
                        Eigen::Ref<Eigen::MatrixXd> x);

// The sign convention of the core's singular and eigen vectors.
// A singular vector or eigenvector is defined up to its sign, and LAPACK
// (the toolbox's .m reference) and Eigen may choose differently. The core
// fixes it: every column of `columns` is negated when its largest-magnitude
// entry (the first of equal ones) is negative. Results that depend on the
// choice then differ from the .m reference at most by that sign (for the
// camera rows, one global orthogonal transform, which the orthographic
// camera cannot tell apart).
void fixColumnSigns(Eigen::Ref<Eigen::MatrixXd> columns);

// Pseudo-random standard normal numbers that depend on a seed alone.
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
