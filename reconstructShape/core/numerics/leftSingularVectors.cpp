/*
 * Takes one of two routes by A's shape, so that the SVD only ever sees a square matrix of the
 * smaller dimension: triangularFactor for wide or square input, an in-place Householder QR for
 * tall input. On false, U and values may be unset or partly written.
 */
#include "reconstructShape/core/numerics/numerics.h"

#include <algorithm>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"

bool leftSingularVectors(const double* A, size_t rows, size_t columns, size_t count, double* scratch, double* U,
                         double* values)
{
    const Eigen::Index m = static_cast<Eigen::Index>(rows);
    const Eigen::Index n = static_cast<Eigen::Index>(columns);
    const Eigen::Index k = static_cast<Eigen::Index>(count);
    Eigen::Map<Eigen::MatrixXd> u(U, m, k);
    try {
        if (columns >= rows) {
            size_t factorValues = 0;
            if (!sizeProduct(rows, rows, &factorValues)) return false;
            std::vector<double> factorStore(factorValues);
            if (!triangularFactor(A, rows, columns, factorStore.data())) return false;
            const Eigen::Map<const Eigen::MatrixXd> R(factorStore.data(), m, m);
            // R is transposed because R' R = A A': the left singular vectors of R' are A's, while
            // those of R are in general not.
            const Eigen::BDCSVD<Eigen::MatrixXd> svd(R.transpose(), Eigen::ComputeThinU);
            u = svd.matrixU().leftCols(k);
            Eigen::Map<Eigen::VectorXd>(values, m) = svd.singularValues();
            return true;
        }
        std::vector<double> own;
        double* work = scratch;
        if (work == nullptr) {
            size_t workValues = 0;
            if (!sizeProduct(rows, columns, &workValues)) return false;
            own.resize(workValues);
            work = own.data();
        }
        Eigen::Map<Eigen::MatrixXd> tall(work, m, n);
        if (work != A) tall = Eigen::Map<const Eigen::MatrixXd>(A, m, n);
        Eigen::Ref<Eigen::MatrixXd> view(tall);
        const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(view);
        // R is copied out because the entries below the diagonal of tall hold the Householder
        // vectors, which qr still needs when Q is applied below.
        const Eigen::MatrixXd R = tall.topRows(n).triangularView<Eigen::Upper>();
        const Eigen::BDCSVD<Eigen::MatrixXd> svd(R, Eigen::ComputeThinU);
        // R's vectors are padded with zero rows so that Q can be applied as reflections without
        // being formed. For a 1000 x 6 A, the top 6 rows are filled and the other 994 start at
        // zero.
        u.setZero();
        u.topRows(n) = svd.matrixU().leftCols(k);
        u.applyOnTheLeft(qr.householderQ());
        Eigen::Map<Eigen::VectorXd>(values, n) = svd.singularValues();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
