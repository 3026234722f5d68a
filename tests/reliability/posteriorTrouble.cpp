/*
 * Finds and judges one frame's values in the gateways' column-major arrays. The three accessors
 * return references into a problem's inputs, so a test injects trouble by assigning through them.
 * The two extractors copy a frame out of a call's results, and the check compares the troubled
 * copy with the untroubled one as its code letter demands.
 */
#include "tests/reliability/posteriorTrouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace posteriorTrouble {

// Camera row entry R_f(r, c), translation t_f(r), basis entry H_k(i, p).
double& camera(std::vector<HostValues>& in, int f, int r, int c) { return in[1].values[f + frames * r + 2 * frames * c]; }
double& translation(std::vector<HostValues>& in, int f, int r) { return in[4].values[2 * f + r]; }
double& basis(std::vector<HostValues>& in, int k, int i, int p) { return in[2].values[i + 3 * p + 3 * points * k]; }

std::vector<double> statsOf(const standin::CallResult& r, int f)
{
    std::vector<double> v;
    const double* means = mxGetPr(r.outputs[0]);
    const double* moments = mxGetPr(r.outputs[1]);
    for (int k = 0; k < modes; ++k) v.push_back(means[modes * f + k]);
    // Moments are stacked frame under frame in 6 rows and 2 columns, so frame 1, k = 0, l = 1 is
    // at 2 + 0 + 6 = 8.
    for (int l = 0; l < modes; ++l)
        for (int k = 0; k < modes; ++k) v.push_back(moments[modes * f + k + frames * modes * l]);
    v.push_back(mxGetPr(r.outputs[2])[f]);
    return v;
}

std::vector<double> filledOf(const standin::CallResult& r, int f)
{
    const double* filled = mxGetPr(r.outputs[3]) + 2 * points * f;
    return std::vector<double>(filled, filled + 2 * points);
}

void expectOutcome(char code, const std::vector<double>& values, const std::vector<double>& clean, const char* what,
                   int f)
{
    switch (code) {
    case 'c':
        // Comparing bytes also tells 0 from -0; clean must hold at least as many values.
        EXPECT_EQ(std::memcmp(values.data(), clean.data(), values.size() * sizeof(double)), 0) << what << " of frame " << f;
        break;
    case 'n':
        for (double v : values) EXPECT_TRUE(std::isnan(v)) << what << " of frame " << f << ": " << v;
        break;
    case 'x': {
        bool troubled = false;
        for (double v : values) troubled = troubled || !std::isfinite(v);
        EXPECT_TRUE(troubled) << what << " of frame " << f << " are all finite";
        break;
    }
    }
}

}  // namespace posteriorTrouble
