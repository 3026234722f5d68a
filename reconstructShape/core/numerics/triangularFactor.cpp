#include "reconstructShape/core/numerics/numerics.h"

#include <algorithm>
#include <new>

#include <Eigen/Dense>

bool triangularFactor(const double* A, size_t rows, size_t columns, double* R)
{
    const Eigen::Index m = static_cast<Eigen::Index>(rows);
    const Eigen::Index n = static_cast<Eigen::Index>(columns);
    Eigen::Map<Eigen::MatrixXd> factor(R, m, m);
    factor.setZero();
    if (m == 0 || n == 0) return true;
    try {
        // Blocks of 4 rows columns: the stack's QR then costs about 1.3 times
        // the flops of A's own, at 5 rows x rows of memory.
        const Eigen::Index block = std::min(n, std::max<Eigen::Index>(4 * m, 256));
        const Eigen::Map<const Eigen::MatrixXd> a(A, m, n);
        // The R so far in the top m rows (zero to start with), the block
        // below it; a last, narrower block is padded with zero rows, which
        // leave R' R unchanged.
        Eigen::MatrixXd stack = Eigen::MatrixXd::Zero(m + block, m);
        const auto load = [&](Eigen::Index first) {
            const Eigen::Index width = std::min(block, n - first);
            stack.middleRows(m, width) = a.middleCols(first, width).transpose();
            stack.bottomRows(block - width).setZero();
        };
        load(0);
        Eigen::Ref<Eigen::MatrixXd> view(stack);
        Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(view);
        for (Eigen::Index first = block;; first += block) {
            // Below the diagonal the QR keeps its Householder vectors (zero
            // there, the stack's top being triangular); R is made exactly
            // triangular whatever it keeps.
            stack.topRows(m).triangularView<Eigen::StrictlyLower>().setZero();
            if (first >= n) break;
            load(first);
            qr.compute(view);
        }
        factor = stack.topRows(m);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
