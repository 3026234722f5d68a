/*
 * Finds the observed entry whose residual is largest relative to the spread around it. Robust
 * scales are taken over all entries, over each point and over each frame, and every entry's
 * distance is divided by the largest of the three that apply to it. One work array serves all the
 * medians in turn, so the overall scale must be taken before the per-point loop overwrites it.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "reconstructShape/core/report/report.h"

namespace {

// 1.4826 times the median of the first count values (reordered): the
// standard deviation of Gaussian values from their absolute values.
double robustScale(double* values, size_t count)
{
    if (count == 0) return 0;
    const size_t middle = count / 2;
    std::nth_element(values, values + middle, values + count);
    double median = values[middle];
    // nth_element leaves nothing larger than values[middle] in front of it, so the maximum there
    // is the lower middle value. For 1, 2, 3, 10 the median is (3 + 2) / 2 = 2.5 and the result
    // 3.7065.
    if (count % 2 == 0) median = 0.5 * (median + *std::max_element(values, values + middle));
    return 1.4826 * median;
}

}  // namespace

OutlierScore outlierScore(const double* residual, const uint8_t* observed, int32_t P, int32_t F)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    const size_t entries = points * frames;
    // The absolute residual coordinates of the observed entries, in a work
    // array for the medians of all, of one point and of one frame.
    std::vector<double> work(2 * entries);
    size_t count = 0;
    for (size_t e = 0; e < entries; ++e) {
        if (!observed[e]) continue;
        work[count++] = std::fabs(residual[2 * e]);
        work[count++] = std::fabs(residual[2 * e + 1]);
    }
    OutlierScore out;
    if (count == 0) return out;
    // The floor bounds every divisor below from beneath, even when more than half the residuals
    // are exactly 0 and the median vanishes.
    const double overall = std::max(robustScale(work.data(), count), outlierScaleFloor);
    std::vector<double> pointScale(points), frameScale(frames);
    for (size_t p = 0; p < points; ++p) {
        size_t n = 0;
        for (size_t f = 0; f < frames; ++f) {
            const size_t e = p + points * f;
            if (!observed[e]) continue;
            work[n++] = std::fabs(residual[2 * e]);
            work[n++] = std::fabs(residual[2 * e + 1]);
        }
        pointScale[p] = robustScale(work.data(), n);
    }
    for (size_t f = 0; f < frames; ++f) {
        size_t n = 0;
        for (size_t p = 0; p < points; ++p) {
            const size_t e = p + points * f;
            if (!observed[e]) continue;
            work[n++] = std::fabs(residual[2 * e]);
            work[n++] = std::fabs(residual[2 * e + 1]);
        }
        frameScale[f] = robustScale(work.data(), n);
    }
    for (size_t f = 0; f < frames; ++f) {
        for (size_t p = 0; p < points; ++p) {
            const size_t e = p + points * f;
            if (!observed[e]) continue;
            const double distance = std::hypot(residual[2 * e], residual[2 * e + 1]);
            // A point or frame that is noisy throughout raises its own scale and so lowers its
            // scores: a distance of 10 with scales 1, 4 and 2 scores 2.5, not 10.
            const double scale = std::max({overall, pointScale[p], frameScale[f]});
            // Strict comparison keeps the first of equal scores, in frame order and then point
            // order.
            if (distance / scale > out.score) {
                out.score = distance / scale;
                out.point = static_cast<int32_t>(p);
                out.frame = static_cast<int32_t>(f);
                out.residual = distance;
            }
        }
    }
    return out;
}
