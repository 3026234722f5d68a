// Rotations in their three forms, each conversion once: unit quaternions
// (4 x F), rotation matrices, and an orthographic camera's two rows per
// frame (2F x 3, frame f's rows in rows f and F + f); the nearest
// orthonormal rows and proper rotations; and shapes seen through camera
// rows.
#pragma once

#include <Eigen/Core>
#include <Eigen/Dense>
#include <cstdint>

// The unit quaternion of every frame's rotation from its two camera rows.
// rows is 2F x 3 (frame f in rows 2f and 2f + 1, column-major), each pair
// orthonormal; the third row is their cross product. Q (4 x F, scalar part
// first) <- the unit quaternions, with a non-negative scalar part. Each
// frame pivots on the largest of the four candidate squares (the first of
// equal ones), so that no division is by a small number.
void quaternionsFromRows(const double* rows, int32_t F, double* Q);

// The two camera rows of every frame's rotation.
// Q is 4 x F quaternions (scalar part first, any non-zero length: each is
// divided by its length first); cameraRows (2F x 3,
// column-major) <- the first row of frame f's rotation matrix in row f, the
// second in row F + f.
void cameraRowsFromQuaternions(const double* Q, int32_t F, double* cameraRows);

// The unit quaternion of a 3 x 3 rotation.
// q (4 values, scalar part first, Hamilton convention) <- the unit
// quaternion of R with a non-negative scalar part, found from R's first two
// rows (the third being their cross product) as a camera's are.
void quaternionOfRotation(const Eigen::Matrix3d& R, double* q);

// The proper rotation nearest a 3 x 3 matrix.
// The rotation Q (determinant +1) with the largest trace(Q' A): for the
// SVD A = U S V', U diag(1, 1, det(U V')) V'. svd is the caller's working
// decomposition, reused from call to call.
Eigen::Matrix3d properRotation(const Eigen::Matrix3d& A, Eigen::JacobiSVD<Eigen::Matrix3d>* svd);

// One frame's 3 x 3 camera rotation from the camera rows.
// cameraRows is 2F x 3, column-major (frame f's first row in row f, its
// second in row F + f); the rotation's rows are frame f's two camera rows
// and their cross product.
Eigen::Matrix3d cameraRotation(const double* cameraRows, int32_t F, int32_t f);

// Quaternions made unit without over- or underflow.
// Q is 4 x F, every column non-zero and finite. unit (4 x F; may be Q
// itself) <- each column divided first by its largest-magnitude entry, so
// that no square over- or underflows, then by its length.
void unitQuaternions(const double* Q, int32_t F, double* unit);

// The nearest pair of orthonormal rows to every frame's two rows.
// A is 2F x 3 (frame f in rows 2f and 2f + 1, column-major). rows (2F x 3,
// the same layout; may be A itself) <- per frame (A_f A_f')^(-1/2) A_f, the
// orthonormal pair nearest to A_f in the Frobenius norm, in closed form: with
// X = A_f A_f' = [a b; b c], d = sqrt(max(ac - b^2, 0)) and
// s = sqrt(a + c + 2d), X^(-1/2) = s (X + d I)^(-1). A frame of rank below
// two gives non-finite rows.
void orthonormalRows(const double* A, int32_t F, double* rows);

// Camera rows for the frames whose own are not finite.
// rows is 2F x 3 (frame f in rows 2f and 2f + 1, column-major). A frame
// whose points all coincide, or lie on one line through their mean, gives
// the factorization no camera of its own: its rows are replaced by those of
// the nearest frame (in frame order, the earlier of two equally near) whose
// rows are finite; the iterations refine them. Nothing changes when no
// frame's rows are finite. Returns the number of frames repaired.
int32_t repairRows(double* rows, int32_t F);

// Shapes seen through their frames' camera rows.
// cameraRows 2F x 3 (rows f and F + f), shapes 3 x P x F; image (2 x P x F)
// <- R_f S_f for every frame.
void projectShapes(const double* cameraRows, const double* shapes, int32_t P, int32_t F, double* image);
