/*
 * Measures how far the n x 3 matrix g is from turning each frame's two motion rows into
 * orthonormal rows, and returns the sum of squared residuals, with their derivatives on request.
 */
#include "reconstructShape/core/start/start.h"

#include <Eigen/Dense>

double unitRowsResiduals(const double* motion, int32_t F, int32_t n, const double* g, double* residuals,
                         double* jacobian)
{
    const Eigen::Index frames = F;
    const Eigen::Index count = 3 * static_cast<Eigen::Index>(n);
    const Eigen::Map<const Eigen::MatrixXd> M(motion, 2 * frames, n);
    const Eigen::Map<const Eigen::MatrixXd> G(g, n, 3);
    Eigen::Map<Eigen::VectorXd> r(residuals, 3 * frames);
    double sum = 0;
    for (Eigen::Index f = 0; f < frames; ++f) {
        const Eigen::RowVector3d a = M.row(2 * f) * G;
        const Eigen::RowVector3d b = M.row(2 * f + 1) * G;
        // Two residuals for unit length and one for orthogonality: a = (1, 0, 0) and b = (0, 2, 0)
        // give 0, 3 and 0, adding 9 to the sum.
        r(3 * f) = a.squaredNorm() - 1;
        r(3 * f + 1) = b.squaredNorm() - 1;
        r(3 * f + 2) = a.dot(b);
        sum += r(3 * f) * r(3 * f) + r(3 * f + 1) * r(3 * f + 1) + r(3 * f + 2) * r(3 * f + 2);
        // With a null jacobian only the residuals and their sum are computed.
        if (!jacobian) continue;
        // d/dG(i, j): |a|^2 -> 2 a_j m_i, |b|^2 -> 2 b_j u_i, a.b -> m_i b_j + u_i a_j,
        // m and u the frame's two rows of the motion; G(:) column by column.
        Eigen::Map<Eigen::MatrixXd> J(jacobian, 3 * frames, count);
        for (Eigen::Index j = 0; j < 3; ++j) {
            for (Eigen::Index i = 0; i < n; ++i) {
                const double m = M(2 * f, i), u = M(2 * f + 1, i);
                // With n = 6, the derivative by G(2, 1) lands in column 2 + 6 * 1 = 8.
                J(3 * f, i + n * j) = 2 * a(j) * m;
                J(3 * f + 1, i + n * j) = 2 * b(j) * u;
                J(3 * f + 2, i + n * j) = m * b(j) + u * a(j);
            }
        }
    }
    return sum;
}
