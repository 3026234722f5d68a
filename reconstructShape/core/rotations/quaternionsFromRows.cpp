/*
 * Recovers each frame's quaternion by rebuilding the third matrix row, choosing the component of
 * largest magnitude and dividing the others out of sums and differences of matrix entries. It
 * reads a frame's rows as neighbours, whereas cameraRowsFromQuaternions writes them F apart, so
 * the one's output cannot be passed straight to the other.
 */
#include "reconstructShape/core/rotations/rotations.h"

#include <cmath>
#include <cstddef>

void quaternionsFromRows(const double* rows, int32_t F, double* Q)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t column = 2 * frames;
    for (size_t f = 0; f < frames; ++f) {
        const double m11 = rows[2 * f], m12 = rows[2 * f + column], m13 = rows[2 * f + 2 * column];
        const double m21 = rows[2 * f + 1], m22 = rows[2 * f + 1 + column], m23 = rows[2 * f + 1 + 2 * column];
        const double m31 = m12 * m23 - m13 * m22;
        const double m32 = m13 * m21 - m11 * m23;
        const double m33 = m11 * m22 - m12 * m21;
        // four times the squares of w, x, y, z
        const double squares[4] = {1 + m11 + m22 + m33, 1 + m11 - m22 - m33, 1 - m11 + m22 - m33,
                                   1 - m11 - m22 + m33};
        // The first largest, NaN passed over (all NaN: the first).
        int pivot = 0;
        // The four squares sum to 4 whatever the rows, so the largest is at least 1 and s below at
        // least 2.
        for (int k = 1; k < 4; ++k)
            if (squares[k] > squares[pivot] || (std::isnan(squares[pivot]) && !std::isnan(squares[k]))) pivot = k;
        // s is 4 times the pivot component's magnitude, and the entry sums are 4 times a product
        // with it. A half turn about x has squares 0, 4, 0, 0, so s = 4 and q = (0, 1, 0, 0).
        const double s = 2 * std::sqrt(squares[pivot]);
        double* q = Q + 4 * f;
        switch (pivot) {
            case 0:
                q[0] = s / 4, q[1] = (m32 - m23) / s, q[2] = (m13 - m31) / s, q[3] = (m21 - m12) / s;
                break;
            case 1:
                q[0] = (m32 - m23) / s, q[1] = s / 4, q[2] = (m12 + m21) / s, q[3] = (m13 + m31) / s;
                break;
            case 2:
                q[0] = (m13 - m31) / s, q[1] = (m12 + m21) / s, q[2] = s / 4, q[3] = (m23 + m32) / s;
                break;
            default:
                q[0] = (m21 - m12) / s, q[1] = (m13 + m31) / s, q[2] = (m23 + m32) / s, q[3] = s / 4;
                break;
        }
        // Both signs describe the same rotation. A scalar part of exactly 0 is left alone, so the
        // sign of a half turn follows the pivot, which is positive.
        if (q[0] < 0)
            for (int k = 0; k < 4; ++k) q[k] = -q[k];
        // Takes out the length error left by rows that are not exactly orthonormal.
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (int k = 0; k < 4; ++k) q[k] /= length;
    }
}
