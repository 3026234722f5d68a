/*
 * Counts the observations of each frame, then of each point, and refuses the tracks when a count
 * is below 2. Both passes run to their end before refusing, so that one message can name the first
 * offender and the total. Points are examined only once every frame has passed, so a call reports
 * one kind of problem at a time.
 */
#include "reconstructShape/core/tracks/tracks.h"

#include <cstddef>

#include "reconstructShape/core/report/report.h"

bool checkObservations(const uint8_t* observed, int32_t P, int32_t F, ReconstructionError* error)
{
    const size_t points = static_cast<size_t>(P);
    const size_t frames = static_cast<size_t>(F);
    size_t badFrames = 0;
    size_t firstFrame = 0;
    size_t firstFrameSeen = 0;
    for (size_t f = 0; f < frames; ++f) {
        size_t seen = 0;
        // The sum is a count only because the mask holds 0 or 1; a byte of 255 would count as 255
        // points.
        for (size_t p = 0; p < points; ++p) seen += observed[p + points * f];
        if (seen < 2) {
            // The counter is still 0 only at the first offender, so later ones do not overwrite
            // it.
            if (badFrames == 0) {
                firstFrame = f;
                firstFrameSeen = seen;
            }
            ++badFrames;
        }
    }
    if (badFrames > 0) {
        error->identifier = "reconstructShape:underdetermined";
        error->message = messageText(
            "Frame %zu has %zu observed points; every frame needs at least 2 (%zu such frames). Remove those frames "
            "from W.",
            firstFrame + 1, firstFrameSeen, badFrames);
        return false;
    }
    size_t badPoints = 0;
    size_t firstPoint = 0;
    size_t firstPointSeen = 0;
    for (size_t p = 0; p < points; ++p) {
        size_t seen = 0;
        // Steps along a row of the column-major mask: with P = 5, p = 2 and f = 3 read element 17.
        for (size_t f = 0; f < frames; ++f) seen += observed[p + points * f];
        if (seen < 2) {
            if (badPoints == 0) {
                firstPoint = p;
                firstPointSeen = seen;
            }
            ++badPoints;
        }
    }
    if (badPoints > 0) {
        error->identifier = "reconstructShape:underdetermined";
        error->message = messageText(
            "Point %zu is observed in %zu frames; every point needs at least 2 (%zu such points). Remove those points "
            "from W.",
            firstPoint + 1, firstPointSeen, badPoints);
        return false;
    }
    return true;
}
