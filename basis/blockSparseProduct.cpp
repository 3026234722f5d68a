#include "basis/blockSparseProduct.h"

#include <cstddef>
#include <cstring>

// The vector helpers below are inlined within this file; no vector value
// crosses a call boundary, so the default clone's vector ABI note is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Four doubles worked on lane by lane: each lane's product and sum round
// exactly as the scalar ones do (the build never fuses a multiply and an add).
typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneIndex __attribute__((vector_size(32)));

// Modes per slice of the points' coordinates kept on the stack.
constexpr size_t sliceModes = 8;
// Points formed together: sets of four, one point per lane.
constexpr size_t fourPointSets = 2;
constexpr size_t groupPoints = 4 * fourPointSets;

inline Lanes load(const double* p)
{
    Lanes x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline void store(double* p, Lanes x) { std::memcpy(p, &x, sizeof x); }

// Three coordinates of four points, point-major in (l0, l1, l2), to one
// Lanes per coordinate: x_c = (point 0 .. 3, coordinate c).
inline void toCoordinates(Lanes l0, Lanes l1, Lanes l2, Lanes* x0, Lanes* x1, Lanes* x2)
{
    // l0 = a0 a1 a2 b0 | l1 = b1 b2 c0 c1 | l2 = c2 d0 d1 d2
    const Lanes a = __builtin_shuffle(l0, l1, LaneIndex{0, 3, 6, 1});  // a0 b0 c0 a1
    const Lanes b = __builtin_shuffle(l0, l1, LaneIndex{4, 2, 5, 7});  // b1 a2 b2 c1
    *x0 = __builtin_shuffle(a, l2, LaneIndex{0, 1, 2, 5});              // a0 b0 c0 d0
    *x1 = __builtin_shuffle(a, b, LaneIndex{3, 4, 7, 2});               // a1 b1 c1 ...
    *x1 = __builtin_shuffle(*x1, l2, LaneIndex{0, 1, 2, 6});            // a1 b1 c1 d1
    *x2 = __builtin_shuffle(b, l2, LaneIndex{1, 2, 4, 7});              // a2 b2 c2 d2
}

// The inverse: rows 0, 1, 2 of four points back to point-major order.
inline void toPoints(Lanes x0, Lanes x1, Lanes x2, Lanes* l0, Lanes* l1, Lanes* l2)
{
    // x_r = (a_r, b_r, c_r, d_r)
    const Lanes ab = __builtin_shuffle(x0, x1, LaneIndex{0, 4, 1, 5});  // a0 a1 b0 b1
    const Lanes cd = __builtin_shuffle(x0, x1, LaneIndex{2, 6, 3, 7});  // c0 c1 d0 d1
    *l0 = __builtin_shuffle(ab, x2, LaneIndex{0, 1, 4, 2});             // a0 a1 a2 b0
    *l1 = __builtin_shuffle(ab, x2, LaneIndex{3, 5, 0, 0});             // b1 b2 . .
    *l1 = __builtin_shuffle(*l1, cd, LaneIndex{0, 1, 4, 5});            // b1 b2 c0 c1
    *l2 = __builtin_shuffle(cd, x2, LaneIndex{6, 2, 3, 7});             // c2 d0 d1 d2
}

}  // namespace

// The rows of consecutive points in block row j use the same three rows of
// T. Eight points at a time, each lane holding one point: v's coordinates c
// of block k are turned into one Lanes per c (once for all j), multiplied by
// the broadcast entries T(3j + r, 3k + c) into one sum per r, and turned back
// to the points' row order. The points' entries of v stay in the first-level
// cache while every block row j uses them. For K + 1 above the slice size the
// partial sums wait in out between slices. Every row's sum is formed in its
// own order (k ascending, then c, from 0), so the grouping never shows.
__attribute__((target_clones("avx2", "default")))
void multiplyBlockSparse(int32_t n, int32_t modeCount, RowMatrix blockMatrix, const double* v, double* out)
{
    if (n <= 0) return;
    const size_t weights = static_cast<size_t>(modeCount) + 1;
    const size_t B = static_cast<size_t>(n) / weights;
    const size_t P = B / 3;
    const size_t groupedPoints = P - P % groupPoints;
    // Coordinates 0, 1, 2 of each set of four points, per mode.
    Lanes coords[sliceModes][3 * fourPointSets];

    for (size_t p = 0; p < groupedPoints; p += groupPoints) {
        for (size_t k0 = 0; k0 < weights; k0 += sliceModes) {
            const size_t modes = weights - k0 < sliceModes ? weights - k0 : sliceModes;
            for (size_t k = 0; k < modes; ++k) {
                const double* q = v + (k0 + k) * B + 3 * p;
                Lanes* x = coords[k];
                for (size_t h = 0; h < fourPointSets; ++h) {
                    toCoordinates(load(q + 12 * h), load(q + 12 * h + 4), load(q + 12 * h + 8), &x[3 * h],
                                  &x[3 * h + 1], &x[3 * h + 2]);
                }
            }
            for (size_t j = 0; j < weights; ++j) {
                double* row = out + j * B + 3 * p;
                const double* t0 = blockMatrix[3 * j] + 3 * k0;
                const double* t1 = blockMatrix[3 * j + 1] + 3 * k0;
                const double* t2 = blockMatrix[3 * j + 2] + 3 * k0;
                Lanes sum[3 * fourPointSets];  // sum[3h + r]: row r of set h
                for (size_t h = 0; h < fourPointSets; ++h) {
                    if (k0 == 0) {
                        sum[3 * h] = sum[3 * h + 1] = sum[3 * h + 2] = Lanes{0.0, 0.0, 0.0, 0.0};
                    } else {
                        toCoordinates(load(row + 12 * h), load(row + 12 * h + 4), load(row + 12 * h + 8),
                                      &sum[3 * h], &sum[3 * h + 1], &sum[3 * h + 2]);
                    }
                }
                for (size_t k = 0; k < modes; ++k) {
                    const Lanes* x = coords[k];
                    for (size_t c = 0; c < 3; ++c) {
                        const size_t m = 3 * k + c;
                        const Lanes c0 = {t0[m], t0[m], t0[m], t0[m]};
                        const Lanes c1 = {t1[m], t1[m], t1[m], t1[m]};
                        const Lanes c2 = {t2[m], t2[m], t2[m], t2[m]};
                        for (size_t h = 0; h < fourPointSets; ++h) {
                            sum[3 * h] += c0 * x[3 * h + c];
                            sum[3 * h + 1] += c1 * x[3 * h + c];
                            sum[3 * h + 2] += c2 * x[3 * h + c];
                        }
                    }
                }
                for (size_t h = 0; h < fourPointSets; ++h) {
                    Lanes l0, l1, l2;
                    toPoints(sum[3 * h], sum[3 * h + 1], sum[3 * h + 2], &l0, &l1, &l2);
                    store(row + 12 * h, l0);
                    store(row + 12 * h + 4, l1);
                    store(row + 12 * h + 8, l2);
                }
            }
        }
    }

    // The last points, one row at a time.
    for (size_t j = 0; j < weights; ++j) {
        for (size_t p = groupedPoints; p < P; ++p) {
            for (size_t r = 0; r < 3; ++r) {
                const double* t = blockMatrix[3 * j + r];
                double sum = 0.0;
                for (size_t k = 0; k < weights; ++k) {
                    const double* vk = v + k * B + 3 * p;
                    for (size_t c = 0; c < 3; ++c) sum += t[3 * k + c] * vk[c];
                }
                out[j * B + 3 * p + r] = sum;
            }
        }
    }
}
