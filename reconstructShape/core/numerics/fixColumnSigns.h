// The sign convention of the core's singular and eigen vectors.
#pragma once
#include <Eigen/Dense>

// A singular vector or eigenvector is defined up to its sign, and LAPACK
// (the toolbox's .m reference) and Eigen may choose differently. The core
// fixes it: every column of `columns` is negated when its largest-magnitude
// entry (the first of equal ones) is negative. Results that depend on the
// choice then differ from the .m reference at most by that sign (for the
// camera rows, one global orthogonal transform, which the orthographic
// camera cannot tell apart).
void fixColumnSigns(Eigen::Ref<Eigen::MatrixXd> columns);
