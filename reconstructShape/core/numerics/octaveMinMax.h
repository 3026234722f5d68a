// max and min of two values as the toolbox's reference computes them: a NaN
// operand gives the other one.
#pragma once

#include <cmath>

inline double maxIgnoringNaN(double x, double y)
{
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return x >= y ? x : y;
}

inline double minIgnoringNaN(double x, double y)
{
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return x <= y ? x : y;
}
