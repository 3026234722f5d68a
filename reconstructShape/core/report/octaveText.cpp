/*
 * Formats message text in two passes, one to measure the length and one to fill a buffer of that
 * size, so no text is cut short. Both number functions catch NaN and infinities before printf sees
 * them, because C libraries may spell those differently.
 */
#include "reconstructShape/core/report/report.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

std::string messageText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass consumes arguments, so the writing pass needs its own copy, taken
    // beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

namespace {

std::string nonFiniteText(double value)
{
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "Inf" : "-Inf";
}

}  // namespace

std::string octaveInteger(double value)
{
    if (!std::isfinite(value)) return nonFiniteText(value);
    const double limit = 9223372036854775808.0;  // 2^63
    if (value == std::floor(value)) {
        // The two comparisons together mean equality with 2^63, which is one more than int64_t
        // holds; casting it would be undefined, so INT64_MAX is printed. The lower end, -2^63,
        // fits and is cast.
        if (value >= limit && value <= limit) return messageText("%" PRId64, INT64_MAX);
        if (value < limit && value >= -limit) return messageText("%" PRId64, static_cast<int64_t>(value));
        if (value < -limit) return messageText("%" PRId64, INT64_MIN);
    }
    return messageText("%g", value);
}

std::string octaveNumber(double value, const char* format)
{
    if (!std::isfinite(value)) return nonFiniteText(value);
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, value);
    return std::string(buffer.data(), static_cast<size_t>(length));
}
