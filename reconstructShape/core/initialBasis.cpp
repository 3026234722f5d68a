/*
 * Builds a starting shape basis from what the mean shape leaves unexplained in the centred tracks.
 * Each frame's image residuals are lifted to 3D through its own camera rows and stacked as one
 * matrix row, whose leading right singular vectors become the modes that follow the mean shape.
 * The same pass gathers the squared residuals for the noise variance.
 */
#include "reconstructShape/core/initialBasis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/fixColumnSigns.h"

bool initialBasis(const double* centred, const double* cameraRows, const double* meanShape, int32_t P,
                  int32_t F, int32_t K, double* basis, double* noiseVariance)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t column = 2 * frames;
    size_t shapeValues = 0, residualValues = 0, basisValues = 0;
    // Sizes are checked before anything is written, so an overflow leaves the outputs untouched.
    if (!sizeProduct(3, points, &shapeValues) || !sizeProduct(frames, shapeValues, &residualValues) ||
        !sizeProduct(shapeValues, size_t(K) + 1, &basisValues))
        return false;
    try {
        // residuals: F x 3P, row f the frame's residual back-projected by its rows.
        std::vector<double> residualStore(residualValues);
        Eigen::Map<Eigen::MatrixXd> residuals(residualStore.data(), F, 3 * Eigen::Index(P));
        double sumU = 0, sumV = 0;
        for (size_t p = 0; p < points; ++p) {
            const double* s = meanShape + 3 * p;
            for (size_t f = 0; f < frames; ++f) {
                const double* first = cameraRows + f;
                const double* second = cameraRows + frames + f;
                const double ru = centred[2 * (points * f + p)] -
                                  (first[0] * s[0] + first[column] * s[1] + first[2 * column] * s[2]);
                const double rv = centred[2 * (points * f + p) + 1] -
                                  (second[0] * s[0] + second[column] * s[1] + second[2 * column] * s[2]);
                sumU += ru * ru;
                sumV += rv * rv;
                // For orthonormal camera rows this is the shortest 3D offset that projects to (ru,
                // rv); it has no part along the viewing direction.
                for (size_t i = 0; i < 3; ++i)
                    residuals(Eigen::Index(f), Eigen::Index(3 * p + i)) = first[i * column] * ru + second[i * column] * rv;
            }
        }
        // Columns beyond the available modes must stay zero, since the loop below does not reach
        // them.
        std::fill(basis, basis + basisValues, 0.0);
        std::copy(meanShape, meanShape + 3 * points, basis);
        if (K > 0) {
            Eigen::BDCSVD<Eigen::MatrixXd> svd(residuals, Eigen::ComputeThinV);
            // Each mode's sign is free; the core's convention fixes it. Only
            // the modes' columns are copied.
            const Eigen::Index modes = std::min<Eigen::Index>(K, svd.matrixV().cols());
            Eigen::MatrixXd V = svd.matrixV().leftCols(modes);
            fixColumnSigns(V);
            const double root = std::sqrt(static_cast<double>(F));
            for (Eigen::Index k = 0; k < modes; ++k) {
                double* mode = basis + 3 * points * size_t(k + 1);
                const double weight = svd.singularValues()(k);
                // Dividing by sqrt(F) gives the mode's coefficients a mean square of 1 over the
                // frames: a singular value of 6 over 4 frames makes a mode of length 3.
                for (size_t j = 0; j < 3 * points; ++j) mode[j] = V(Eigen::Index(j), k) * weight / root;
            }
        }
        *noiseVariance = (sumU + sumV) / (2 * static_cast<double>(P) * static_cast<double>(F));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
