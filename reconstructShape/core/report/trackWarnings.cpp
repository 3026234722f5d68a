/*
 * Holds a fit's counts and its worst residual against four separate limits and appends one warning
 * with a ready message for each limit broken. The tests run in a fixed order and none stops the
 * others, so one call can add up to four. The two counting rules share one rank figure, and the
 * caller's list is only added to.
 */
#include <cstddef>

#include "reconstructShape/core/report/report.h"

bool trackWarnings(int32_t P, int32_t F, int32_t K, int32_t missing, const OutlierScore& outlier, double scale,
                   std::vector<ReconstructionWarning>* warnings)
{
    const size_t before = warnings->size();
    // The sums are 64-bit so that a large K or F cannot overflow. With K = 2 the rank is 9, so 2F
    // must reach 12 (6 frames; 5 are flagged) and P - 1 must reach 9 (10 points).
    const int64_t rank = 3 * (static_cast<int64_t>(K) + 1);
    if (2 * static_cast<int64_t>(F) < rank + 3) {
        warnings->push_back(
            {"reconstructShape:fewViews",
             messageText("%d frames are too few to determine a shape with %d modes: the rigid shape needs 3 "
                         "orthographic views (two leave its depth free) and each mode 3 more rows of tracks, "
                         "2F >= 3(K + 2) = %lld; the shapes are not to be trusted.",
                         F, K, static_cast<long long>(rank + 3))});
    }
    if (static_cast<int64_t>(P) - 1 < rank) {
        warnings->push_back(
            {"reconstructShape:fewPoints",
             messageText("%d points are too few to determine a shape with %d modes: the centred tracks have rank "
                         "at most P - 1 = %d, below the 3(K + 1) = %lld of the mean shape and its modes (P >= "
                         "3K + 4 = %lld needed); the shapes are not to be trusted.",
                         P, K, P - 1, static_cast<long long>(rank), static_cast<long long>(rank + 1))});
    }
    const double entries = static_cast<double>(P) * static_cast<double>(F);
    // Each observed entry holds two values. With P = 20, F = 10 and 120 missing, 80 entries give
    // 16 per frame; for K = 2 the limit is 3 * 7 = 21, so the tracks are flagged.
    const double valuesPerFrame = 2 * (entries - missing) / F;
    if (missing > 0 && valuesPerFrame < sparseValuesPerParameter * (5.0 + K)) {
        warnings->push_back(
            {"reconstructShape:sparseTracks",
             "W has " + octaveNumber(100.0 * missing / entries, "%.3g") + "% of its entries missing: its frames " +
                 "hold " + octaveNumber(valuesPerFrame, "%.3g") + " observed values on average, fewer than " +
                 octaveInteger(sparseValuesPerParameter) + " for each of the " + octaveInteger(5.0 + K) +
                 " parameters of a frame's camera and coefficients; the shapes are not to be trusted."});
    }
    // A score of 0, with its indices of -1, never passes here. The indices gain 1 for a reader who
    // counts from 1, and the residual goes back to W's units.
    if (outlier.score > outlierLevel) {
        warnings->push_back(
            {"reconstructShape:outlier",
             messageText("Point %d of frame %d lies ", outlier.point + 1, outlier.frame + 1) +
                 octaveNumber(outlier.residual * scale, "%.3g") + " (W units) from the fit, " +
                 octaveNumber(outlier.score, "%.3g") +
                 " times the noise level of the other entries (above 10): a gross outlier in W, which the fit "
                 "follows; remove it (set it to NaN) and reconstruct again."});
    }
    // Compared with the size at entry, so warnings the list already held do not count.
    return warnings->size() > before;
}
