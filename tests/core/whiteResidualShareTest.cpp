// The share of a fit's residual that is white in time, on residuals made
// directly: white noise is all white, deformation smooth in time nearly
// none of it, and missing entries are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "reconstructShape/core/report/report.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct Residual {
    int32_t P, F;
    std::vector<double> W;          // 2 x P x F, the residual
    std::vector<uint8_t> observed;  // P x F
    Residual(int32_t points, int32_t frames)
        : P(points), F(frames), W(2 * size_t(points) * frames, 0.0), observed(size_t(points) * frames, 1)
    {
    }
    double share() const { return whiteResidualShare(W.data(), observed.data(), P, F); }
};

// Standard normal draws by Box-Muller over mt19937, whose sequence the
// standard fixes (the library's own normal distribution it does not).
std::vector<double> normals(size_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<double> out(n);
    for (size_t i = 0; i < n; i += 2) {
        const double u1 = (generator() + 1.0) / 4294967297.0, u2 = (generator() + 1.0) / 4294967297.0;
        const double radius = std::sqrt(-2 * std::log(u1));
        out[i] = radius * std::cos(2 * pi * u2);
        if (i + 1 < n) out[i + 1] = radius * std::sin(2 * pi * u2);
    }
    return out;
}

// noise times white draws plus, per coordinate, a sinusoid of amplitude
// smooth (0.5 to 3 cycles over the frames, its own phase).
Residual mixedResidual(int32_t P, int32_t F, double noise, double smooth)
{
    Residual r(P, F);
    const std::vector<double> white = normals(r.W.size(), 7);
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t p = 0; p < P; ++p) {
        for (int c = 0; c < 2; ++c) {
            const double cycles = 0.5 + 2.5 * unit(generator), phase = 2 * pi * unit(generator);
            for (int32_t f = 0; f < F; ++f) {
                const size_t i = 2 * (size_t(p) + size_t(P) * f) + c;
                r.W[i] = noise * white[i] + smooth * std::sin(2 * pi * cycles * f / (F - 1) + phase);
            }
        }
    }
    return r;
}

}  // namespace

TEST(WhiteResidualShare, ReadsTheWhitePartOfNoiseAndSmoothDeformation)
{
    struct Case {
        const char* name;
        double noise, smooth;
    };
    for (const Case& c : {Case{"white alone", 1e-3, 0}, Case{"as much smooth", 1e-3, 1e-3 * std::sqrt(2.0)},
                          Case{"ten times smooth", 1e-3, 1e-2 * std::sqrt(2.0)}}) {
        const Residual r = mixedResidual(30, 400, c.noise, c.smooth);
        // The sinusoids' mean square is smooth^2 / 2.
        const double expected = std::min(1.0, c.noise / std::sqrt(c.noise * c.noise + c.smooth * c.smooth / 2));
        EXPECT_NEAR(r.share(), expected, 0.05 * expected) << c.name;
    }
}

TEST(WhiteResidualShare, EdgeCases)
{
    // A residual linear in time has no second differences.
    Residual ramp(4, 10);
    for (int32_t f = 0; f < 10; ++f)
        for (int32_t p = 0; p < 4; ++p) ramp.W[2 * (p + 4 * size_t(f))] = 1e-3 * (f - 4.5) * (p + 1);
    EXPECT_LT(ramp.share(), 1e-10);
    // Nothing to read: fewer than 3 frames, or no residual at all.
    Residual two = mixedResidual(5, 2, 1e-3, 0);
    EXPECT_EQ(two.share(), 1.0);
    EXPECT_EQ(Residual(5, 20).share(), 1.0);
    // A missing entry enters neither sum (NaN there would poison them): a
    // frame missing in every point leaves only the triples around it out.
    Residual missing = mixedResidual(30, 400, 1e-3, 1e-2 * std::sqrt(2.0));
    const double whole = missing.share();
    for (int32_t p = 0; p < 30; ++p) {
        const size_t e = size_t(p) + 30 * size_t(200);
        missing.observed[e] = 0;
        missing.W[2 * e] = missing.W[2 * e + 1] = std::numeric_limits<double>::quiet_NaN();
    }
    const double without = missing.share();
    EXPECT_TRUE(std::isfinite(without));
    EXPECT_NEAR(without, whole, 0.02 * whole);
}
