// How far the frames of motion * g are from scaled pairs of orthonormal rows.
#pragma once
#include <cstddef>
#include <cstdint>

// Values of scratch correctiveCost needs: 12F (A = motion g and its
// derivative, 2F x 3 each).
constexpr size_t correctiveCostScratchValues(int32_t F) { return 12 * size_t(F); }

// motion is 2F x n (frame f in rows 2f and 2f + 1), g is n x 3, both
// column-major. With A_f = motion_f g and [a b; b c] = A_f A_f', a frame's
// term is ((a - c)^2 + 4 b^2) / (a + c)^2 = 1 - 4 (ac - b^2) / (a + c)^2:
// zero exactly when A_f's rows are orthogonal and of equal length, at most
// one otherwise, whatever the frame's scale. Returns the mean term over the
// frames; gradient (n x 3, or nullptr) <- its derivative with respect to g.
double correctiveCost(const double* motion, int32_t F, int32_t n, const double* g, double* gradient,
                      double* scratch);
