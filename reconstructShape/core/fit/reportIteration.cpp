/*
 * Turns each finished step into a history row, an optional printed line and an optional observer
 * call, in that order. All three draw on the same six values, so RMS and noise std reach them
 * already in W's units. A failed history append ends the report before anything is printed or
 * observed.
 */
#include "reconstructShape/core/fit/fitState.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>

namespace {

// value by the printf conversion `format` (one %...g or %...f of width
// `width`), into text; Inf, -Inf and NaN right-aligned in the width.
void formatValue(char* text, size_t size, const char* format, int width, double value)
{
    // Non-finite values bypass the numeric conversion because printf's own spelling of them varies
    // between platforms; padding to the same width keeps the columns aligned.
    if (std::isfinite(value)) {
        std::snprintf(text, size, format, value);
    } else {
        std::snprintf(text, size, "%*s", width, std::isnan(value) ? "NaN" : (value > 0 ? "Inf" : "-Inf"));
    }
}

}  // namespace

void printText(const ReconstructionObserver& observer, const char* text)
{
    if (observer.print) observer.print(observer.context, text);
}

ReconstructionStatus reportIteration(const IterationReport& report, const PathState& state, const StepRecord& step,
                                     double* frameShapes)
{
    const double rms = step.rms, distance = step.distance, seconds = step.seconds;
    const int32_t iteration = step.iteration;
    const double row[6] = {rms * report.outScale, std::sqrt(state.noiseVariance) * report.outScale, distance,
                           state.a, static_cast<double>(state.modes), seconds};
    try {
        // Appended before the observer is asked, so an interrupted iteration still has its row.
        report.history->insert(report.history->end(), row, row + 6);
    } catch (const std::bad_alloc&) {
        return ReconstructionStatus::outOfMemory;
    }
    if (report.showIterations) {
        char fields[5][64];
        formatValue(fields[0], sizeof fields[0], "%13.6g", 13, row[0]);
        formatValue(fields[1], sizeof fields[1], "%9.4g", 9, row[1]);
        formatValue(fields[2], sizeof fields[2], "%10.6f", 10, row[3]);
        // The printed columns swap two history entries: a (row[3]) comes before distance (row[2]).
        formatValue(fields[3], sizeof fields[3], "%13.3g", 13, row[2]);
        formatValue(fields[4], sizeof fields[4], "%7.3f", 7, row[5]);
        char line[512];
        std::snprintf(line, sizeof line, "  %5d  %9d   %s   %s   %s   %s   %s\n", static_cast<int>(state.modes),
                      static_cast<int>(iteration), fields[0], fields[1], fields[2], fields[3], fields[4]);
        printText(*report.observer, line);
    }
    if (report.observer->iteration) {
        const bool shapes = report.observer->shapes && frameShapes;
        if (shapes) {
            const size_t values = 3 * static_cast<size_t>(report.P) * static_cast<size_t>(report.F);
            // Overwrites the working-unit shapes, so the caller must be finished with them.
            for (size_t k = 0; k < values; ++k) frameShapes[k] = report.outScale * frameShapes[k];
        }
        // With 40 earlier iterations, step 3 of this path is observed as 43 but printed as 3.
        const IterationState observed{report.iterationsBefore + iteration, state.modes, row[0],
                                      shapes ? frameShapes : nullptr, state.Q.data()};
        if (!report.observer->iteration(report.observer->context, observed)) return ReconstructionStatus::interrupted;
    }
    return ReconstructionStatus::ok;
}
