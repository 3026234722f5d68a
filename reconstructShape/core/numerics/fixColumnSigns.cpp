/*
 * Flips columns in place by the sign of their dominant entry: (3, -5, 5) becomes (-3, 5, -5).
 */
#include "reconstructShape/core/numerics/numerics.h"

#include <cmath>

void fixColumnSigns(Eigen::Ref<Eigen::MatrixXd> columns)
{
    for (Eigen::Index j = 0; j < columns.cols(); ++j) {
        Eigen::Index largest = 0;
        double magnitude = -1;
        for (Eigen::Index i = 0; i < columns.rows(); ++i) {
            // The strict comparison keeps the first of equal magnitudes and passes over NaN
            // entries.
            if (std::fabs(columns(i, j)) > magnitude) {
                magnitude = std::fabs(columns(i, j));
                largest = i;
            }
        }
        if (columns.rows() > 0 && columns(largest, j) < 0) columns.col(j) = -columns.col(j);
    }
}
