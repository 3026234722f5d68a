// Numbers in messages as Octave 7 prints them (the expected texts are
// Octave's own sprintf output for the same values).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reconstructShape/core/report/report.h"

// Checks the exact text that octaveInteger and octaveNumber give for doubles, including NaN,
// infinities and values beyond the 64-bit integers. Whole strings are compared, so a changed
// digit, exponent or capital fails.
TEST(OctaveText, PrintsDoublesThroughPercentDAsOctave)
{
    // 2^63 is expected as the largest int64, one less, while 1e19 already takes exponent form.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3, "3"},
        {0, "0"},
        {9007199254740992.0, "9007199254740992"},
        {9223372036854775808.0, "9223372036854775807"},
        {1e19, "1e+19"},
        {1e20, "1e+20"},
        {1.2345678e20, "1.23457e+20"},
        {2.5, "2.5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(octaveInteger(c.value), c.text) << c.value;
}

TEST(OctaveText, PrintsNonFiniteNumbersAsOctave)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(octaveNumber(std::numeric_limits<double>::quiet_NaN(), "%.6g"), "NaN");
    EXPECT_EQ(octaveNumber(inf, "%.3g"), "Inf");
    EXPECT_EQ(octaveNumber(-inf, "%.1f"), "-Inf");
    EXPECT_EQ(octaveNumber(1e-5, "%.3g"), "1e-05");
    EXPECT_EQ(octaveNumber(0.00994934123, "%.6g"), "0.00994934");
    // 141.25 is exact in binary, so this is a true tie and goes to the even digit.
    EXPECT_EQ(octaveNumber(141.25, "%.1f"), "141.2");
}
