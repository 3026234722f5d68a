/*
 * Builds reproducible inputs from sines of indices, with no random numbers or shared state. Each
 * problem takes its unit quaternions from one formula, turns them into two projection rows per
 * frame and projects synthetic shapes through these, so the measurements follow a known geometry.
 * The problems are plain sizes and values until hostArrays makes host arrays of them, which the
 * caller then owns and releases with destroyArrays.
 */
#include "tests/reliability/reliabilityInputs.h"

#include <cmath>

namespace {

// A smooth, deterministic value in [-1, 1] for index i of stream s.
double wave(size_t i, double s)
{
    return std::sin(1.3 * double(i) + s);
}

// The first two rows of the rotation of the unit quaternion q, column-major 2 x 3.
void projectionRows(const double q[4], double rows[6])
{
    // The rows are orthonormal only for a unit q. Entry (r, c) is at r + 2c; q = (1, 0, 0, 0)
    // gives 1, 0, 0, 1, 0, 0.
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    rows[0] = a * a + b * b - c * c - d * d;
    rows[1] = 2 * (b * c + a * d);
    rows[2] = 2 * (b * c - a * d);
    rows[3] = a * a - b * b + c * c - d * d;
    rows[4] = 2 * (b * d + a * c);
    rows[5] = 2 * (c * d - a * b);
}

// The unit quaternion of frame f.
void frameRotation(int32_t f, double q[4])
{
    // The leading 1 keeps the length at least 1, so the division below is never by zero.
    const double raw[4] = {1.0, 0.3 + 0.2 * f, -0.4 + 0.1 * f, 0.2 - 0.3 * f};
    const double length = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2] + raw[3] * raw[3]);
    for (int k = 0; k < 4; ++k) q[k] = raw[k] / length;
}

// Frame `frame`'s projection rows into rows frame and F + frame of the 2F x 3
// cameraRows input (column-major); the rows are also returned in `rows`.
void setCameraRows(HostValues& camera, size_t F, size_t frame, double rows[6])
{
    double q[4];
    frameRotation(int32_t(frame), q);
    projectionRows(q, rows);
    for (size_t c = 0; c < 3; ++c) {
        // With F = 3, frame 1 and c = 2 fill elements 13 and 16 of 18.
        camera.values[frame + 2 * F * c] = rows[2 * c];
        camera.values[F + frame + 2 * F * c] = rows[2 * c + 1];
    }
}

}  // namespace

std::vector<HostValues> rotationProblem(int32_t P, int32_t F)
{
    const size_t p = size_t(P), f = size_t(F);
    HostValues W{{2, p, f}, std::vector<double>(2 * p * f)};
    HostValues S{{3, p, f}, std::vector<double>(3 * p * f)};
    HostValues Q0{{4, f}, std::vector<double>(4 * f)};
    for (size_t frame = 0; frame < f; ++frame) {
        double q[4], rows[6];
        frameRotation(int32_t(frame), q);
        projectionRows(q, rows);
        for (size_t point = 0; point < p; ++point) {
            // Taken before the point's values are written but read only after the next loop has
            // filled them; S.values is never resized, so the pointer stays valid.
            const double* x = &S.values[3 * (p * frame + point)];
            for (size_t r = 0; r < 3; ++r) S.values[3 * (p * frame + point) + r] = wave(3 * (p * frame + point) + r, 0.5);
            for (size_t r = 0; r < 2; ++r)
                W.values[2 * (p * frame + point) + r] = rows[r] * x[0] + rows[r + 2] * x[1] + rows[r + 4] * x[2];
        }
        // A start close to the true rotation: each component is off by at most 0.05, so the
        // quaternion is generally no longer of unit length.
        for (size_t k = 0; k < 4; ++k) Q0.values[4 * frame + k] = q[k] + 0.05 * wave(4 * frame + k, 2.0);
    }
    return {W, S, Q0};
}

std::vector<HostValues> basisProblem(int32_t F, int32_t P, int32_t K)
{
    const size_t f = size_t(F), p = size_t(P), k = size_t(K);
    HostValues u{{f, p}, std::vector<double>(f * p)};
    HostValues v{{f, p}, std::vector<double>(f * p)};
    HostValues means{{k, f}, std::vector<double>(k * f)};
    HostValues moments{{f * k, k}, std::vector<double>(f * k * k)};
    HostValues camera{{2 * f, 3}, std::vector<double>(2 * f * 3)};
    for (size_t frame = 0; frame < f; ++frame) {
        double rows[6];
        setCameraRows(camera, f, frame, rows);
        for (size_t mode = 0; mode < k; ++mode) means.values[mode + k * frame] = wave(mode + k * frame, 1.0);
        // Second moments for a unit covariance about the means, m m' + I, which keeps each frame's
        // K x K block symmetric and positive definite. With F = 3 and K = 2, entry (0, 1) of frame
        // 1 is at 2 + 6 = 8.
        for (size_t i = 0; i < k; ++i)
            for (size_t j = 0; j < k; ++j)
                moments.values[(frame * k + i) + f * k * j] =
                    means.values[i + k * frame] * means.values[j + k * frame] + (i == j ? 1.0 : 0.0);
        // Measurements of the basis H_m(point, c) = wave under the frame's rows and means.
        for (size_t point = 0; point < p; ++point) {
            double shape[3];
            for (size_t c = 0; c < 3; ++c) {
                shape[c] = wave(3 * point + c, 0.0);
                // Block 0 of the wave indices is the mean shape, so mode m reads block m + 1.
                for (size_t mode = 0; mode < k; ++mode)
                    shape[c] += means.values[mode + k * frame] * 0.5 * wave(3 * (p * (mode + 1) + point) + c, 0.0);
            }
            u.values[frame + f * point] = rows[0] * shape[0] + rows[2] * shape[1] + rows[4] * shape[2];
            v.values[frame + f * point] = rows[1] * shape[0] + rows[3] * shape[1] + rows[5] * shape[2];
        }
    }
    return {u, v, means, moments, camera};
}

std::vector<HostValues> posteriorProblem(int32_t P, int32_t F, int32_t K)
{
    const size_t p = size_t(P), f = size_t(F), k = size_t(K);
    std::vector<size_t> basisDims = {3, p};
    // Without modes the basis is 3 x P, since the host keeps no trailing dimension of 1; its
    // values still hold the mean shape.
    if (K > 0) basisDims.push_back(k + 1);
    HostValues W{{2, p, f}, std::vector<double>(2 * p * f)};
    HostValues camera{{2 * f, 3}, std::vector<double>(2 * f * 3)};
    HostValues basis{basisDims, std::vector<double>(3 * p * (k + 1))};
    HostValues variance{{1, 1}, {0.25}};
    HostValues translations{{2, f}, std::vector<double>(2 * f)};
    for (size_t i = 0; i < basis.values.size(); ++i) basis.values[i] = wave(i, 0.7);
    for (size_t frame = 0; frame < f; ++frame) {
        double rows[6];
        setCameraRows(camera, f, frame, rows);
        for (size_t r = 0; r < 2; ++r) translations.values[2 * frame + r] = wave(2 * frame + r, 3.0);
        for (size_t point = 0; point < p; ++point) {
            double shape[3];
            for (size_t c = 0; c < 3; ++c) {
                shape[c] = basis.values[3 * point + c];
                for (size_t mode = 0; mode < k; ++mode)
                    shape[c] += wave(mode + k * frame, 1.0) * basis.values[3 * (p * (mode + 1) + point) + c];
            }
            for (size_t r = 0; r < 2; ++r)
                W.values[2 * (p * frame + point) + r] = rows[r] * shape[0] + rows[r + 2] * shape[1] +
                                                        rows[r + 4] * shape[2] + translations.values[2 * frame + r];
            // Only one coordinate of the point is lost. With 4 points, frame 0 loses row 0 of
            // point 0 and row 1 of point 3, and frame 1 loses row 1 of point 1.
            if (point % 3 == frame % 3) W.values[2 * (p * frame + point) + point % 2] = std::nan("");
        }
    }
    return {W, camera, basis, variance, translations};
}

std::vector<mxArray*> hostArrays(const std::vector<HostValues>& inputs)
{
    std::vector<mxArray*> arrays;
    for (const HostValues& input : inputs) arrays.push_back(standin::createDouble(input.dims, input.values));
    return arrays;
}

void destroyArrays(std::vector<mxArray*>* arrays)
{
    for (mxArray* array : *arrays) standin::destroyArray(array);
    // Emptied so that a second call finds nothing to destroy again.
    arrays->clear();
}
