/*
 * Recovers camera rows on the assumption that the tracks show one rigid shape. The rank-3 motion
 * factor from trackMotion is fixed only up to a 3 x 3 transform, so a linear system is solved for
 * the symmetric matrix L that gives the rows unit length and right angles. The eigen-decomposition
 * of L yields the transform, and orthonormalRows removes what error the least-squares solution
 * leaves in each frame.
 */
#include "reconstructShape/core/start/start.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Coefficients of the six unknowns of a symmetric L in a L b' (a, b: rows).
void symmetricRow(const double* a, const double* b, double* row)
{
    // The unknowns run L11, L12, L13, L22, L23, L33, and an off-diagonal one collects two products
    // because it stands twice in L. For a = (1,2,0) and b = (3,1,0) the row is 3, 7, 0, 2, 0, 0.
    row[0] = a[0] * b[0];
    row[1] = a[0] * b[1] + a[1] * b[0];
    row[2] = a[0] * b[2] + a[2] * b[0];
    row[3] = a[1] * b[1];
    row[4] = a[1] * b[2] + a[2] * b[1];
    row[5] = a[2] * b[2];
}

}  // namespace

bool rigidStart(const double* tracks, int32_t P, int32_t F, double* rows)
{
    try {
        const Eigen::Index frames = F;
        // 2F is formed in 64 bits so that it cannot overflow. With 2 points the rank is 2, and the
        // third motion column keeps its zeros.
        const int32_t rank3 = static_cast<int32_t>(std::min<int64_t>(3, std::min<int64_t>(2 * int64_t(F), P)));
        std::vector<double> motionValues(6 * size_t(F), 0.0);
        if (!trackMotion(tracks, P, F, rank3, motionValues.data())) return false;
        Eigen::Map<Eigen::MatrixXd> motion(motionValues.data(), 2 * frames, 3);

        Eigen::MatrixXd system(3 * frames, 6);
        Eigen::VectorXd target = Eigen::VectorXd::Zero(3 * frames);
        // The first 2F equations ask for unit squared lengths, the last F for a zero product
        // between a frame's two rows.
        target.head(2 * frames).setOnes();
        for (Eigen::Index f = 0; f < frames; ++f) {
            double first[3], second[3], row[6];
            for (Eigen::Index i = 0; i < 3; ++i) {
                first[i] = motion(2 * f, i);
                second[i] = motion(2 * f + 1, i);
            }
            symmetricRow(first, first, row);
            for (Eigen::Index j = 0; j < 6; ++j) system(f, j) = row[j];
            symmetricRow(second, second, row);
            for (Eigen::Index j = 0; j < 6; ++j) system(frames + f, j) = row[j];
            symmetricRow(first, second, row);
            for (Eigen::Index j = 0; j < 6; ++j) system(2 * frames + f, j) = row[j];
        }
        Eigen::Matrix<double, 6, 1> l;
        pseudoInverseSolve(system, target, l);
        Eigen::Matrix3d L;
        L << l(0), l(1), l(2), l(1), l(3), l(4), l(2), l(4), l(5);
        const Eigen::Matrix3d symmetric = (L + L.transpose()) / 2;
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(symmetric);
        Eigen::MatrixXd E = eig.eigenvectors();
        fixColumnSigns(E);
        Eigen::Vector3d lambda = eig.eigenvalues();
        // fmax as the .m's max: a NaN operand gives way to the other.
        const double largest = std::fmax(std::fmax(std::fabs(lambda(0)), std::fabs(lambda(1))), std::fabs(lambda(2)));
        Eigen::Map<Eigen::MatrixXd> out(rows, 2 * frames, 3);
        out.noalias() = motion * E;
        // A square root of L is E diag(sqrt(lambda)), which needs positive eigenvalues. For 2, 0.5
        // and -0.1 the floor is 2e-6, so the last column is scaled by about 0.0014 instead of
        // becoming NaN.
        for (Eigen::Index i = 0; i < 3; ++i) out.col(i) *= std::sqrt(std::fmax(lambda(i), 1e-6 * largest));
        orthonormalRows(rows, F, rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
