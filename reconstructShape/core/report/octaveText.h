// Numbers in messages as the toolbox's Octave/MATLAB code prints them, so
// that the core's messages match the .m front end's text for text.
#pragma once
#include <string>

// printf into a string.
std::string messageText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A double through "%d" as Octave prints it: a whole number in the 64-bit
// range as that integer (saturated at its ends), anything else as "%g"
// would, NaN and Inf as "NaN" and "Inf".
std::string octaveInteger(double value);

// A double through a floating conversion such as "%.3g" or "%.1f": the C
// text for finite values, "NaN", "Inf" and "-Inf" otherwise.
std::string octaveNumber(double value, const char* format);
