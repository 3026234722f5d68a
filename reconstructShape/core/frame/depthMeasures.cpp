/*
 * Computes two separate ratios: one from the cameras alone, the smallest over the largest
 * eigenvalue of their averaged row products, and one from the shapes, their extent along the views
 * against that in the image. The second gets the depth by subtracting the projected energy from
 * the total, which holds only while each frame's two camera rows are orthonormal. centred and seen
 * are overwritten at every frame.
 */
#include "reconstructShape/core/frame/frame.h"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <cstddef>
#include <limits>

#include "reconstructShape/core/numerics/numerics.h"
#include "reconstructShape/core/rotations/rotations.h"

void depthMeasures(const double* cameraRows, const double* shapes, int32_t P, int32_t F, double* centred, double* seen,
                   double* determination, double* excess)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double first = 0, second = 0;
            for (size_t f = 0; f < frames; ++f) first += cameraRows[f + 2 * frames * i] * cameraRows[f + 2 * frames * j];
            for (size_t f = 0; f < frames; ++f) {
                second += cameraRows[frames + f + 2 * frames * i] * cameraRows[frames + f + 2 * frames * j];
            }
            // One viewing direction shared by all frames gives eigenvalues 0, 1, 1 and a
            // determination of 0; directions spread evenly give 2/3 three times and a
            // determination of 1.
            normal(i, j) = (first + second) / static_cast<double>(F);
        }
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(normal, Eigen::EigenvaluesOnly);
    const Eigen::Vector3d spread = solver.eigenvalues();  // ascending
    // Rounding can leave a zero eigenvalue slightly negative.
    const double smallest = maxIgnoringNaN(spread(0), 0.0);
    *determination = smallest / spread(2);

    // Frame by frame, each sum running on over the frames in order.
    double depth = 0;
    double image = 0;
    for (size_t f = 0; f < frames; ++f) {
        const double* shape = shapes + 3 * points * f;
        for (size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (size_t p = 0; p < points; ++p) sum += shape[3 * p + c];
            const double mean = sum / static_cast<double>(P);
            for (size_t p = 0; p < points; ++p) centred[3 * p + c] = shape[3 * p + c] - mean;
        }
        // Until the image energy is taken off below, depth holds the whole energy of the centred
        // shapes.
        for (size_t k = 0; k < 3 * points; ++k) depth += centred[k] * centred[k];
        // The frame's two rows, laid out as a one-frame camera.
        double rows[6];
        for (size_t c = 0; c < 3; ++c) {
            rows[2 * c] = cameraRows[f + 2 * frames * c];
            rows[2 * c + 1] = cameraRows[frames + f + 2 * frames * c];
        }
        projectShapes(rows, centred, P, 1, seen);
        for (size_t k = 0; k < 2 * points; ++k) image += seen[k] * seen[k];
    }
    // The RMS along the viewing directions over the RMS of an in-image
    // coordinate: about 1 for a body as deep as it is wide.
    const double alongViews = maxIgnoringNaN(depth - image, 0.0);
    *excess = std::sqrt(2 * alongViews / maxIgnoringNaN(image, std::numeric_limits<double>::min()));
}
