// The unit quaternion of a 3 x 3 rotation.
#pragma once

#include <Eigen/Dense>

// q (4 values, scalar part first, Hamilton convention) <- the unit
// quaternion of R with a non-negative scalar part, found from R's first two
// rows (the third being their cross product) as a camera's are.
void quaternionOfRotation(const Eigen::Matrix3d& R, double* q);
