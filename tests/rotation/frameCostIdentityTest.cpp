// The module's cost and gradient (formed in registers, the gradient's four
// components side by side) give the same bits as the straightforward
// step-by-step evaluation, over quaternions and moments of many sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "rotation/frameCost.h"
#include "tests/rotation/referenceFrameCost.h"

namespace {

// Stricter than ==, since memcmp tells +0 from -0. NaNs match whatever their sign or payload, as
// those bits are not part of the comparison.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

void expectSame(const double* a, const double* b, int n, const char* what, int sample)
{
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(sameBits(a[k], b[k])) << what << "[" << k << "] of sample " << sample << ": " << a[k] << " vs "
                                          << b[k];
    }
}

TEST(FrameCostIdentity, SameBitsAsTheStepByStepEvaluation)
{
    // The fixed seed repeats the same samples on each run with a given standard library;
    // normal_distribution's algorithm is not standardised, so another library may draw other
    // values.
    std::mt19937 rng(2024);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // Quaternion scales run from 2^-30 to 2^30, about 1e-9 to 1e9, so lengths far from 1 are
    // covered while their squares stay well inside double's range.
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int sample = 0; sample < 2000; ++sample) {
        double q[4], shapeScatter[9], crossScatter[6];
        const double scale = std::ldexp(1.0, exponent(rng));
        for (double& v : q) v = scale * gauss(rng);
        // 97 leaves remainder 1 on division by 4, so the zeroed component moves on each time:
        // samples 0, 97, 194 and 291 clear components 0, 1, 2 and 3.
        if (sample % 97 == 0) q[sample % 4] = 0.0;
        if (sample == 1) q[0] = q[1] = q[2] = q[3] = 0.0;  // NaN everywhere
        if (sample == 2) q[0] = -0.0, q[1] = q[2] = q[3] = 0.0;
        // The nine entries are drawn independently, so the matrix is in general not symmetric, and
        // reading an entry in place of its mirror image can show up as a difference.
        for (double& v : shapeScatter) v = 100.0 * gauss(rng);
        for (double& v : crossScatter) v = 100.0 * gauss(rng);
        const double energy = std::fabs(1000.0 * gauss(rng));

        double rowsA[6], gramA[9], rowsB[6], gramB[9];
        const double costA = frameCost(q, energy, shapeScatter, crossScatter, rowsA, gramA);
        const double costB = referenceFrameCost(q, energy, shapeScatter, crossScatter, rowsB, gramB);
        EXPECT_TRUE(sameBits(costA, costB)) << "cost of sample " << sample;
        expectSame(rowsA, rowsB, 6, "projRows", sample);
        expectSame(gramA, gramB, 9, "projGram", sample);

        double gradA[4], rowsJacA[24], gramJacA[36], gradB[4], rowsJacB[24], gramJacB[36];
        // The rows and gram buffers are reused here, which is why the cost call's values are
        // compared before this point.
        const double gCostA = frameCostGradient(q, gradA, energy, shapeScatter, crossScatter, rowsA, rowsJacA, gramA,
                                                gramJacA);
        const double gCostB = referenceFrameCostGradient(q, gradB, energy, shapeScatter, crossScatter, rowsB,
                                                         rowsJacB, gramB, gramJacB);
        EXPECT_TRUE(sameBits(gCostA, gCostB)) << "gradient call's cost of sample " << sample;
        expectSame(gradA, gradB, 4, "gradient", sample);
        expectSame(rowsA, rowsB, 6, "projRows", sample);
        expectSame(gramA, gramB, 9, "projGram", sample);
        expectSame(rowsJacA, rowsJacB, 24, "projRowsJac", sample);
        expectSame(gramJacA, gramJacB, 36, "projGramJac", sample);
        // One sample makes 96 comparisons, so stopping at the first bad sample keeps a systematic
        // difference from flooding the log.
        if (HasFailure()) return;
    }
}

}  // namespace
