/*
 * Builds a greedy chain through the normalised quaternions, then keeps it only if its summed
 * dissimilarity is below that of the frames' given order. Every step scans all frames, so the time
 * grows with the square of F. Both working arrays are allocated before order is first written, so
 * a false return leaves order untouched.
 */
#include "reconstructShape/core/fit/step.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace {

// q and -q are the same rotation, so the sign is dropped: 1 means equal rotations, 0 rotations
// half a turn apart.
double absoluteDot(const double* a, const double* b)
{
    return std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
}

}  // namespace

bool sweepOrder(const double* Q, int32_t F, int32_t* order)
{
    const size_t frames = static_cast<size_t>(F);
    if (frames == 0) return true;
    try {
        std::vector<double> unit(4 * frames);
        std::vector<uint8_t> left(frames, 1);
        for (size_t f = 0; f < frames; ++f) {
            const double* q = Q + 4 * f;
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (size_t k = 0; k < 4; ++k) unit[4 * f + k] = q[k] / length;
        }
        order[0] = 0;
        left[0] = 0;
        for (size_t i = 1; i < frames; ++i) {
            const double* previous = unit.data() + 4 * size_t(order[i - 1]);
            // The most similar remaining frame, the first of equal ones (NaN passed over).
            size_t next = frames;
            double best = -std::numeric_limits<double>::infinity();
            for (size_t j = 0; j < frames; ++j) {
                if (!left[j]) continue;
                const double similarity = absoluteDot(previous, unit.data() + 4 * j);
                // The first remaining frame is taken even when its similarity is NaN, so next is a
                // valid index by the end of the scan.
                if (next == frames || similarity > best || (std::isnan(best) && !std::isnan(similarity))) {
                    next = j;
                    best = similarity;
                }
            }
            order[i] = static_cast<int32_t>(next);
            left[next] = 0;
        }
        // For turns of 0, 40 and 20 degrees about one axis the chain 0, 2, 1 sums to about 0.030
        // and the given order to about 0.076, so the chain stays.
        double chain = 0, given = 0;
        for (size_t i = 0; i + 1 < frames; ++i) {
            chain += 1 - absoluteDot(unit.data() + 4 * size_t(order[i]), unit.data() + 4 * size_t(order[i + 1]));
            given += 1 - absoluteDot(unit.data() + 4 * i, unit.data() + 4 * (i + 1));
        }
        if (given <= chain)
            for (size_t f = 0; f < frames; ++f) order[f] = static_cast<int32_t>(f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
