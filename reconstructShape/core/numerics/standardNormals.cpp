#include "reconstructShape/core/numerics/numerics.h"

#include <cmath>

namespace {

// x mod y for x >= 0, y > 0 as x - y floor(x / y) in double arithmetic (the
// .m reference's mod): exact while x < 2^53, and for larger seeds the same
// rounding as there.
double remainderOf(double x, double y)
{
    const volatile double product = y * std::floor(x / y);
    return std::fabs(x - product);
}

}  // namespace

void standardNormals(size_t count, double seed, double* values)
{
    const double modulus = 2147483647.0;
    double state = remainderOf(std::floor(std::fabs(seed)), modulus - 1) + 1;
    const size_t pairs = count / 2 + count % 2;
    const double pi = 3.141592653589793;
    for (size_t j = 0; j < pairs; ++j) {
        // 16807 * state < 2^46: the product and the remainder are exact.
        state = remainderOf(16807 * state, modulus);
        const double radiusUniform = state / modulus;
        state = remainderOf(16807 * state, modulus);
        const double angleUniform = state / modulus;
        const double radius = std::sqrt(-2 * std::log(radiusUniform));
        const double angle = 2 * pi * angleUniform;
        values[j] = radius * std::cos(angle);
        if (pairs + j < count) values[pairs + j] = radius * std::sin(angle);
    }
}
