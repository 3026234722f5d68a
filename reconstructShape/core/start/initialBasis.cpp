/*
 * Subtracts the mean shape's projection from every track, carries each frame's residuals back into
 * 3-D through its camera rows, and takes the leading left singular vectors of the resulting matrix
 * as deformation modes. The basis receives the mean shape first and the weighted modes after it.
 * The same pass over the residuals gathers the squares that become the noise variance, so that
 * value does not depend on K.
 */
#include "reconstructShape/core/start/start.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/numerics/numerics.h"

bool initialBasis(const double* centred, const double* cameraRows, const double* meanShape, int32_t P,
                  int32_t F, int32_t K, double* basis, double* noiseVariance)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    // The camera rows are column-major, so this stride steps from a row's x coefficient to its y
    // and z.
    const size_t column = 2 * frames;
    size_t shapeValues = 0, residualValues = 0, basisValues = 0;
    // Sizes are checked before anything is allocated or written, so a product that does not fit
    // leaves the outputs untouched.
    if (!sizeProduct(3, points, &shapeValues) || !sizeProduct(frames, shapeValues, &residualValues) ||
        !sizeProduct(shapeValues, size_t(K) + 1, &basisValues))
        return false;
    try {
        // residuals: 3P x F, column f the frame's residual back-projected by
        // its rows; the principal directions are its left singular vectors.
        std::vector<double> residualStore(residualValues);
        std::vector<double> values(std::min(frames, shapeValues));
        Eigen::Map<Eigen::MatrixXd> residuals(residualStore.data(), 3 * Eigen::Index(P), F);
        // The two image coordinates are summed apart and joined at the end, over 2PF values: 2
        // points in 3 frames divide by 12.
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
                for (size_t i = 0; i < 3; ++i)
                    residuals(Eigen::Index(3 * p + i), Eigen::Index(f)) = first[i * column] * ru + second[i * column] * rv;
            }
        }
        // There are at most min(F, 3P) directions, and the modes beyond them keep these zeros.
        // With F = 4, P = 10 and K = 6, modes 5 and 6 stay zero.
        std::fill(basis, basis + basisValues, 0.0);
        std::copy(meanShape, meanShape + 3 * points, basis);
        if (K > 0) {
            // The directions go straight into the modes' places in the basis
            // (mode k at 3P (k + 1)); the residuals may be overwritten.
            const size_t modes = std::min(size_t(K), values.size());
            double* first = basis + shapeValues;
            if (!leftSingularVectors(residualStore.data(), shapeValues, frames, modes, residualStore.data(), first,
                                     values.data()))
                return false;
            // Each mode's sign is free; the core's convention fixes it.
            fixColumnSigns(Eigen::Map<Eigen::MatrixXd>(first, 3 * Eigen::Index(P), Eigen::Index(modes)));
            // A direction's coefficients over the frames have a sum of squares equal to its
            // squared singular value, so value / sqrt(F) is their root mean square. A singular
            // value of 6 over 9 frames scales the unit direction by 2.
            const double root = std::sqrt(static_cast<double>(F));
            for (size_t k = 0; k < modes; ++k) {
                double* mode = first + shapeValues * k;
                const double weight = values[k];
                for (size_t j = 0; j < shapeValues; ++j) mode[j] = mode[j] * weight / root;
            }
        }
        *noiseVariance = (sumU + sumV) / (2 * static_cast<double>(P) * static_cast<double>(F));
    } catch (const std::bad_alloc&) {
        // On either failure inside the try block noiseVariance is still unwritten, while the basis
        // may already hold the mean shape.
        return false;
    }
    return true;
}
