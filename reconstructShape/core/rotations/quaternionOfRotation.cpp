#include "reconstructShape/core/rotations/rotations.h"


void quaternionOfRotation(const Eigen::Matrix3d& R, double* q)
{
    // The first two rows, laid out as one frame's camera rows.
    double rows[6];
    for (int c = 0; c < 3; ++c) {
        rows[2 * c] = R(0, c);
        rows[2 * c + 1] = R(1, c);
    }
    quaternionsFromRows(rows, 1, q);
}
