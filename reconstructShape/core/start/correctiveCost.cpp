/*
 * Multiplies the motion by the triple g, sums one scale-free term per frame from the Gram entries
 * a, b and c, and returns the mean. When a gradient is wanted, the same loop fills dA, the
 * derivative with respect to A, and the chain rule through A = M G carries it back to g. The
 * caller's scratch holds A in its first 6F values and dA in the next 6F.
 */
#include "reconstructShape/core/start/start.h"

#include <Eigen/Dense>

double correctiveCost(const double* motion, int32_t F, int32_t n, const double* g, double* gradient,
                      double* scratch)
{
    const Eigen::Index frames = F;
    const Eigen::Index rows = 2 * frames;
    const Eigen::Map<const Eigen::MatrixXd> M(motion, rows, n);
    const Eigen::Map<const Eigen::MatrixXd> G(g, n, 3);
    Eigen::Map<Eigen::MatrixXd> A(scratch, rows, 3);
    Eigen::Map<Eigen::MatrixXd> dA(scratch + 6 * size_t(F), rows, 3);
    A.noalias() = M * G;
    double sum = 0;
    for (Eigen::Index f = 0; f < frames; ++f) {
        const Eigen::Index r = 2 * f;
        const double a = A(r, 0) * A(r, 0) + A(r, 1) * A(r, 1) + A(r, 2) * A(r, 2);
        const double b = A(r, 0) * A(r + 1, 0) + A(r, 1) * A(r + 1, 1) + A(r, 2) * A(r + 1, 2);
        const double c = A(r + 1, 0) * A(r + 1, 0) + A(r + 1, 1) * A(r + 1, 1) + A(r + 1, 2) * A(r + 1, 2);
        const double total = a + c;
        const double spread = a - c;
        // With a = 4, c = 1 and b = 0 this is 9, and 9 / 25 makes the term 0.36. A frame whose two
        // rows are zero gives 0 / 0, which turns the whole mean into NaN.
        const double numerator = spread * spread + 4 * (b * b);
        const double totalSquared = total * total;
        sum += numerator / totalSquared;
        if (gradient) {
            // d term / d(a, b, c); then d term / d A_f = 2 [da, db/2; db/2, dc] A_f.
            const double common = 2 * numerator / (totalSquared * total);
            const double da = 2 * spread / totalSquared - common;
            const double dc = -2 * spread / totalSquared - common;
            const double db = 8 * b / totalSquared;
            for (Eigen::Index i = 0; i < 3; ++i) {
                dA(r, i) = 2 * da * A(r, i) + db * A(r + 1, i);
                dA(r + 1, i) = 2 * dc * A(r + 1, i) + db * A(r, i);
            }
        }
    }
    const double value = sum / static_cast<double>(frames);
    if (gradient) {
        Eigen::Map<Eigen::MatrixXd> D(gradient, n, 3);
        // dA was written only under the same gradient test, so it must not be read outside this
        // branch.
        D.noalias() = M.transpose() * dA;
        D /= static_cast<double>(frames);
    }
    return value;
}
