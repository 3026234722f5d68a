/*
 * Decides whether some frame's image points spread in two directions, from the singular values of
 * each frame's 2 x P block.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

bool anyFrameSpansPlane(const double* tracks, int32_t P, int32_t F, bool* spans)
{
    try {
        const size_t points = static_cast<size_t>(P);
        const size_t frames = static_cast<size_t>(F);
        std::vector<double> frameValues(2 * points);
        Eigen::Map<Eigen::MatrixXd> frame(frameValues.data(), 2, P);
        Eigen::JacobiSVD<Eigen::MatrixXd> svd(2, P);
        // The two maxima may come from different frames. If every track is zero both stay 0, and
        // the strict comparison at the end gives false.
        double largestFirst = 0, largestSecond = 0;
        for (size_t f = 0; f < frames; ++f) {
            // A frame's values lie 2F apart from point to point, so they are gathered first; frame
            // maps the same memory and sees each refill.
            for (size_t p = 0; p < points; ++p) {
                frameValues[2 * p] = tracks[2 * f + 2 * frames * p];
                frameValues[2 * p + 1] = tracks[2 * f + 1 + 2 * frames * p];
            }
            svd.compute(frame);
            const Eigen::VectorXd& s = svd.singularValues();
            largestFirst = std::max(largestFirst, s(0));
            largestSecond = std::max(largestSecond, s(1));
        }
        *spans = largestSecond > 1e-10 * largestFirst;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
