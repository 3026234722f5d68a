/*
 * Fills the unobserved track entries by repeating a truncated SVD and overwriting those entries
 * from it, then writes the completed tracks and their row means. The work happens in one 2F x P
 * column-major copy: the matrix view and the list of missing offsets address the same storage, so
 * a write through an offset shows in the next round's means and SVD. Observed entries are copied
 * once and stay as they are. When nothing is missing, the rounds are skipped. The outputs are
 * written after the last step that can fail, so a false return leaves them untouched.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/numerics/numerics.h"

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
        // Counts two entries, x and y, per unseen point, so the reserve fits exactly and the list
        // does not reallocate as it grows.
        for (size_t k = 0; k < points * frames; ++k) missingCount += observed[k] ? 0 : 2;
        missing.reserve(missingCount);
        std::vector<double> rowMeans(rows);
        Eigen::Map<Eigen::MatrixXd> tracks(trackValues.data(), Eigen::Index(rows), P);
        // Points outermost makes the offsets ascend and keeps each column's entries adjacent,
        // which the fill loop below relies on. With F = 3 there are 6 rows; point 2, frame 1, y
        // gives 3 + 12 = 15, and 15 / 6 = 2 and 15 % 6 = 3 recover column and row.
        for (size_t p = 0; p < points; ++p)
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < 2; ++c) {
                    const bool seen = observed[points * f + p] != 0;
                    // Zero in place of an unseen value keeps its NaN out of the matrix and lets
                    // the row sums below run without testing the mask.
                    tracks(Eigen::Index(2 * f + c), Eigen::Index(p)) = seen ? W[2 * (points * f + p) + c] : 0;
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
            // The rank-r approximation of the centred tracks C is U_r U_r' C
            // (U_r its leading left singular vectors), read column by column
            // at the missing entries alone (listed column by column): a
            // column's approximation depends on that column, the round's
            // means and U_r only, so it is filled in place.
            const size_t singular = std::min(rows, points);
            // Clamped to 0..min(2F, P): with F = 2 and P = 10, a requested rank of 6 becomes 4.
            const size_t r = std::min(static_cast<size_t>(std::max(rank, 0)), singular);
            std::vector<double> centredValues(values), leadingValues(rows * r), singularValues(singular);
            std::vector<double> columnValues(rows), coefficientValues(r);
            Eigen::Map<Eigen::MatrixXd> centred(centredValues.data(), Eigen::Index(rows), P);
            const Eigen::Map<const Eigen::MatrixXd> leading(leadingValues.data(), Eigen::Index(rows), Eigen::Index(r));
            Eigen::Map<Eigen::VectorXd> column(columnValues.data(), Eigen::Index(rows));
            Eigen::Map<Eigen::VectorXd> coefficients(coefficientValues.data(), Eigen::Index(r));
            Eigen::Map<Eigen::VectorXd> means(rowMeans.data(), Eigen::Index(rows));
            for (int32_t i = 0; i < iterations; ++i) {
                // Overwrites the observed means in rowMeans: from here on the means cover all P
                // columns, current fills included.
                means = tracks.rowwise().sum() / static_cast<double>(P);
                centred = tracks.colwise() - means;
                // The centred tracks serve as the SVD's scratch.
                if (!leftSingularVectors(centredValues.data(), rows, points, r, centredValues.data(),
                                         leadingValues.data(), singularValues.data()))
                    return false;
                // Taken before this round's fill; the lower bound keeps the division below defined
                // when every track value is 0.
                const double norm = std::max(tracks.norm(), std::numeric_limits<double>::min());
                double changeSquared = 0;
                // The outer loop does not advance the index itself; each pass handles one column
                // and the inner loop consumes at least one entry of it.
                for (size_t at = 0; at < missing.size();) {
                    const size_t p = missing[at] / rows;
                    // Copied before the column's entries are overwritten, so all of its fills come
                    // from the previous round's values.
                    column = tracks.col(Eigen::Index(p)) - means;
                    coefficients.noalias() = leading.transpose() * column;
                    for (; at < missing.size() && missing[at] / rows == p; ++at) {
                        const size_t k = missing[at];
                        const Eigen::Index row = Eigen::Index(k % rows);
                        const double lowRank = leading.row(row).dot(coefficients) + means(row);
                        const double d = lowRank - trackValues[k];
                        changeSquared += d * d;
                        trackValues[k] = lowRank;
                    }
                }
                // Relative test: with a norm of 1000 the rounds end once the fill moves by less
                // than 1e-6 in total. The fill just written is kept.
                if (std::sqrt(changeSquared) / norm < 1e-9) break;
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
                // Summed afresh, because means still holds the values from before the last fill.
                translations[2 * f + c] = sum / static_cast<double>(P);
            }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
