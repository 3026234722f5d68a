/*
 * Fills the unseen entries of 2D tracks by repeated low-rank approximation. The tracks form a 2F x
 * P matrix whose gaps start at row means; each pass centres the rows, keeps the strongest singular
 * components and copies the result into the gaps alone, so observed values stay as given. The
 * passes end when the gaps hardly move or the iterations run out. The completed tracks and their
 * per-frame centroids are then written out.
 */
#include "reconstructShape/core/completeTracks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"

// Returns false when the size overflows or memory runs out; filled and translations are not
// written then, since the allocations come before the final loop.
bool completeTracks(const double* W, const uint8_t* observed, int32_t P, int32_t F, int32_t rank,
                    int32_t iterations, double* filled, double* translations)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t rows = 2 * frames;
    size_t values = 0;
    if (!sizeProduct(rows, points, &values)) return false;
    try {
        // tracks: 2F x P, frame f in rows 2f and 2f + 1; missing lists the
        // missing entries' offsets into it, in column-major order.
        std::vector<double> trackValues(values);
        std::vector<size_t> missing;
        size_t missingCount = 0;
        for (size_t k = 0; k < points * frames; ++k) missingCount += observed[k] ? 0 : 2;
        missing.reserve(missingCount);
        std::vector<double> rowMeans(rows);
        Eigen::Map<Eigen::MatrixXd> tracks(trackValues.data(), Eigen::Index(rows), P);
        for (size_t p = 0; p < points; ++p)
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < 2; ++c) {
                    const bool seen = observed[points * f + p] != 0;
                    // An unseen point's W is not read, so it may hold NaN; the 0 leaves the row
                    // sums below unaffected.
                    tracks(Eigen::Index(2 * f + c), Eigen::Index(p)) = seen ? W[2 * (points * f + p) + c] : 0;
                    // With F = 3, p = 2, f = 1, c = 1 the offset is 2 + 1 + 6 * 2 = 15, and 15 % 6
                    // = 3 gives back the row when the mean is looked up.
                    if (!seen) missing.push_back(2 * f + c + rows * p);
                }
        // Missing entries start at their row's observed mean (a row with no
        // observation at 0).
        for (size_t r = 0; r < rows; ++r) {
            double sum = 0;
            size_t count = 0;
            for (size_t p = 0; p < points; ++p) {
                sum += tracks(Eigen::Index(r), Eigen::Index(p));
                count += observed[points * (r / 2) + p] ? 1 : 0;
            }
            rowMeans[r] = sum / static_cast<double>(std::max<size_t>(count, 1));
        }
        for (size_t k : missing) trackValues[k] = rowMeans[k % rows];

        if (!missing.empty()) {
            const Eigen::Index singular = std::min<Eigen::Index>(Eigen::Index(rows), P);
            // The rank is held between 0 and the number of singular values, so leftCols(r) and
            // head(r) stay in range. It does not count the row means, which are removed before the
            // decomposition.
            const Eigen::Index r = std::min<Eigen::Index>(std::max(rank, 0), singular);
            std::vector<double> centredValues(values), scaledValues(rows * size_t(r)), lowRankValues(values);
            Eigen::Map<Eigen::MatrixXd> centred(centredValues.data(), Eigen::Index(rows), P);
            Eigen::Map<Eigen::MatrixXd> scaledU(scaledValues.data(), Eigen::Index(rows), r);
            Eigen::Map<Eigen::MatrixXd> lowRank(lowRankValues.data(), Eigen::Index(rows), P);
            Eigen::Map<Eigen::VectorXd> means(rowMeans.data(), Eigen::Index(rows));
            Eigen::BDCSVD<Eigen::MatrixXd> svd(Eigen::Index(rows), P, Eigen::ComputeThinU | Eigen::ComputeThinV);
            for (int32_t i = 0; i < iterations; ++i) {
                // Taken afresh in each pass, because the filled entries move the means.
                means = tracks.rowwise().sum() / static_cast<double>(P);
                centred = tracks.colwise() - means;
                svd.compute(centred);
                scaledU = svd.matrixU().leftCols(r) * svd.singularValues().head(r).asDiagonal();
                lowRank.noalias() = scaledU * svd.matrixV().leftCols(r).transpose();
                lowRank.colwise() += means;
                double changeSquared = 0;
                for (size_t k : missing) {
                    const double d = lowRankValues[k] - trackValues[k];
                    changeSquared += d * d;
                }
                // The floor on the norm avoids 0 / 0 when all tracks are zero.
                const double change =
                    std::sqrt(changeSquared) / std::max(tracks.norm(), std::numeric_limits<double>::min());
                // Copied before the convergence test, so the last pass's values are kept too.
                for (size_t k : missing) trackValues[k] = lowRankValues[k];
                if (change < 1e-9) break;
            }
        }
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < 2; ++c) {
                double sum = 0;
                for (size_t p = 0; p < points; ++p) {
                    const double value = tracks(Eigen::Index(2 * f + c), Eigen::Index(p));
                    filled[2 * (points * f + p) + c] = value;
                    sum += value;
                }
                // The centroid is over all P points, filled ones included, not just the observed
                // ones.
                translations[2 * f + c] = sum / static_cast<double>(P);
            }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
