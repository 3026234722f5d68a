#include "reconstructShape/core/rotations/rotations.h"

#include <cmath>
#include <cstddef>

namespace {

bool finiteFrame(const double* rows, size_t frames, size_t f)
{
    const size_t column = 2 * frames;
    for (size_t i = 0; i < 3; ++i)
        if (!std::isfinite(rows[2 * f + i * column]) || !std::isfinite(rows[2 * f + 1 + i * column])) return false;
    return true;
}

}  // namespace

int32_t repairRows(double* rows, int32_t F)
{
    const size_t frames = static_cast<size_t>(F);
    const size_t column = 2 * frames;
    // previous: the last finite frame before f (frames before f may already
    // be repaired, so it is tracked from their original state); next: the
    // first finite frame at or after f, found by a forward scan of frames
    // not yet touched.
    size_t previous = frames, next = 0;
    bool nextSeen = false;
    int32_t repaired = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (!nextSeen || next < f) {
            next = f;
            while (next < frames && !finiteFrame(rows, frames, next)) ++next;
            nextSeen = true;
        }
        if (next == f) {
            previous = f;
            continue;
        }
        size_t source = frames;
        if (previous < frames && (next >= frames || f - previous <= next - f))
            source = previous;
        else if (next < frames)
            source = next;
        if (source == frames) return 0;  // no finite frame at all
        for (size_t i = 0; i < 3; ++i) {
            rows[2 * f + i * column] = rows[2 * source + i * column];
            rows[2 * f + 1 + i * column] = rows[2 * source + 1 + i * column];
        }
        ++repaired;
    }
    return repaired;
}
