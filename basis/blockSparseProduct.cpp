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

// Lane i of the result is lane i_k of (a, b) taken as one eight-lane vector.
#if defined(__clang__)
#define shuffleLanes(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define shuffleLanes(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, LaneIndex{i0, i1, i2, i3})
#endif

// Modes per slice of the points' coordinates kept on the stack
// (sliceModes * 3 * fourPointSets Lanes, 4.5 KiB).
constexpr size_t sliceModes = 16;
// Points formed together: sets of four, one point per lane. Three sets keep
// nine sums, three broadcast entries and one coordinate in the sixteen AVX
// registers, so each loaded coordinate serves three products.
constexpr size_t fourPointSets = 3;
constexpr size_t groupPoints = 4 * fourPointSets;

inline Lanes load(const double* p)
{
    Lanes x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline void store(double* p, Lanes x) { std::memcpy(p, &x, sizeof x); }

// Three coordinates of four points a, b, c, d, point-major in (l0, l1, l2),
// to one Lanes per coordinate: x_c = (a_c, b_c, c_c, d_c). Half swaps, blends
// and in-half selections only.
inline void toCoordinates(Lanes l0, Lanes l1, Lanes l2, Lanes* x0, Lanes* x1, Lanes* x2)
{
    // l0 = a0 a1 a2 b0 | l1 = b1 b2 c0 c1 | l2 = c2 d0 d1 d2
    const Lanes m0 = shuffleLanes(l0, l2, 0, 1, 4, 5);  // a0 a1 c2 d0
    const Lanes m1 = shuffleLanes(l0, l2, 2, 3, 6, 7);  // a2 b0 d1 d2
    const Lanes t1 = shuffleLanes(m0, l1, 0, 1, 6, 7);  // a0 a1 c0 c1
    const Lanes u1 = shuffleLanes(m1, m0, 0, 1, 6, 7);  // a2 b0 c2 d0
    const Lanes t2 = shuffleLanes(l1, m1, 0, 1, 6, 7);  // b1 b2 d1 d2
    *x0 = shuffleLanes(t1, u1, 0, 5, 2, 7);
    *x1 = shuffleLanes(t1, t2, 1, 4, 3, 6);
    *x2 = shuffleLanes(u1, t2, 0, 5, 2, 7);
}

// The inverse: rows 0, 1, 2 of four points back to point-major order.
inline void toPoints(Lanes x0, Lanes x1, Lanes x2, Lanes* l0, Lanes* l1, Lanes* l2)
{
    // x_r = (a_r, b_r, c_r, d_r)
    const Lanes t1 = shuffleLanes(x0, x1, 0, 4, 2, 6);  // a0 a1 c0 c1
    const Lanes u1 = shuffleLanes(x2, x0, 0, 5, 2, 7);  // a2 b0 c2 d0
    const Lanes t2 = shuffleLanes(x1, x2, 1, 5, 3, 7);  // b1 b2 d1 d2
    const Lanes m0 = shuffleLanes(t1, u1, 0, 1, 6, 7);  // a0 a1 c2 d0
    const Lanes m1 = shuffleLanes(u1, t2, 0, 1, 6, 7);  // a2 b0 d1 d2
    *l0 = shuffleLanes(m0, m1, 0, 1, 4, 5);             // a0 a1 a2 b0
    *l1 = shuffleLanes(t2, t1, 0, 1, 6, 7);             // b1 b2 c0 c1
    *l2 = shuffleLanes(m0, m1, 2, 3, 6, 7);             // c2 d0 d1 d2
}

// Points p .. p + count - 1 (count <= groupPoints; lanes past count hold 0.0
// and their results are dropped) for modes k0 .. k0 + modes - 1 of every
// block row. A full group moves between the points' order and one Lanes per
// coordinate by shuffles, a short one value by value.
template <bool full>
__attribute__((always_inline)) inline void multiplyGroup(size_t weights, size_t B, RowMatrix blockMatrix, const double* v, double* out, size_t p,
                          size_t count, size_t k0, size_t modes, Lanes (*coords)[3 * fourPointSets])
{
    for (size_t k = 0; k < modes; ++k) {
        const double* q = v + (k0 + k) * B + 3 * p;
        Lanes* x = coords[k];
        if (full) {
            for (size_t h = 0; h < fourPointSets; ++h) {
                toCoordinates(load(q + 12 * h), load(q + 12 * h + 4), load(q + 12 * h + 8), &x[h],
                              &x[fourPointSets + h], &x[2 * fourPointSets + h]);
            }
        } else {
            double values[3 * groupPoints] = {};  // [c][h][lane]
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < 3; ++c) values[4 * (fourPointSets * c + i / 4) + i % 4] = q[3 * i + c];
            for (size_t s = 0; s < 3 * fourPointSets; ++s) x[s] = load(values + 4 * s);
        }
    }
    for (size_t j = 0; j < weights; ++j) {
        double* row = out + j * B + 3 * p;
        const double* t0 = blockMatrix[3 * j] + 3 * k0;
        const double* t1 = blockMatrix[3 * j + 1] + 3 * k0;
        const double* t2 = blockMatrix[3 * j + 2] + 3 * k0;
        Lanes sum[3 * fourPointSets];  // sum[3h + r]: row r of set h
        if (k0 == 0) {
            for (size_t s = 0; s < 3 * fourPointSets; ++s) sum[s] = Lanes{0.0, 0.0, 0.0, 0.0};
        } else if (full) {
            for (size_t h = 0; h < fourPointSets; ++h) {
                toCoordinates(load(row + 12 * h), load(row + 12 * h + 4), load(row + 12 * h + 8), &sum[3 * h],
                              &sum[3 * h + 1], &sum[3 * h + 2]);
            }
        } else {
            double values[3 * groupPoints] = {};
            for (size_t i = 0; i < count; ++i)
                for (size_t r = 0; r < 3; ++r) values[4 * (3 * (i / 4) + r) + i % 4] = row[3 * i + r];
            for (size_t s = 0; s < 3 * fourPointSets; ++s) sum[s] = load(values + 4 * s);
        }
        // One column m = 3k + c of the slice per step, in ascending order:
        // three broadcast entries, each coordinate loaded once for its three
        // products.
        const Lanes* x = coords[0];
        for (size_t m = 0; m < 3 * modes; ++m, x += fourPointSets) {
            const Lanes c0 = {t0[m], t0[m], t0[m], t0[m]};
            const Lanes c1 = {t1[m], t1[m], t1[m], t1[m]};
            const Lanes c2 = {t2[m], t2[m], t2[m], t2[m]};
            for (size_t h = 0; h < fourPointSets; ++h) {
                const Lanes xc = x[h];
                sum[3 * h] += c0 * xc;
                sum[3 * h + 1] += c1 * xc;
                sum[3 * h + 2] += c2 * xc;
            }
        }
        if (full) {
            for (size_t h = 0; h < fourPointSets; ++h) {
                Lanes l0, l1, l2;
                toPoints(sum[3 * h], sum[3 * h + 1], sum[3 * h + 2], &l0, &l1, &l2);
                store(row + 12 * h, l0);
                store(row + 12 * h + 4, l1);
                store(row + 12 * h + 8, l2);
            }
        } else {
            double values[3 * groupPoints];
            for (size_t s = 0; s < 3 * fourPointSets; ++s) store(values + 4 * s, sum[s]);
            for (size_t i = 0; i < count; ++i)
                for (size_t r = 0; r < 3; ++r) row[3 * i + r] = values[4 * (3 * (i / 4) + r) + i % 4];
        }
    }
}

}  // namespace

// The rows of consecutive points in block row j use the same three rows of
// T. Twelve points at a time, each lane holding one point: v's coordinates c
// of block k are turned into one Lanes per c (once for all j), multiplied by
// the broadcast entries T(3j + r, 3k + c) into one sum per r, and turned back
// to the points' row order. The points' entries of v stay in the first-level
// cache while every block row j uses them. For K + 1 above the slice size the
// partial sums wait in out between slices. The last P mod 12 points go the
// same way with unused lanes set to 0.0. Every row's sum is formed in its own
// order (k ascending, then c, from 0), so the grouping never shows.
// clang 14 leaves a multi-versioned function undefined at link time, so only
// a GCC build carries the AVX2 clone; the lanes give the same sums either way.
#if defined(__clang__)
#define PRODUCT_CLONES
#else
#define PRODUCT_CLONES __attribute__((target_clones("avx2", "default")))
#endif
PRODUCT_CLONES
void multiplyBlockSparse(int32_t n, int32_t modeCount, RowMatrix blockMatrix, const double* v, double* out)
{
    if (n <= 0) return;
    const size_t weights = static_cast<size_t>(modeCount) + 1;
    const size_t B = static_cast<size_t>(n) / weights;
    const size_t P = B / 3;
    const size_t groupedPoints = P - P % groupPoints;
    // Per mode k and coordinate c, coordinate c of each set of four points:
    // coords[k][fourPointSets * c + h].
    Lanes coords[sliceModes][3 * fourPointSets];

    for (size_t p = 0; p < groupedPoints; p += groupPoints) {
        for (size_t k0 = 0; k0 < weights; k0 += sliceModes) {
            const size_t modes = weights - k0 < sliceModes ? weights - k0 : sliceModes;
            multiplyGroup<true>(weights, B, blockMatrix, v, out, p, groupPoints, k0, modes, coords);
        }
    }
    if (groupedPoints < P) {
        for (size_t k0 = 0; k0 < weights; k0 += sliceModes) {
            const size_t modes = weights - k0 < sliceModes ? weights - k0 : sliceModes;
            multiplyGroup<false>(weights, B, blockMatrix, v, out, groupedPoints, P - groupedPoints, k0, modes,
                                 coords);
        }
    }
}
