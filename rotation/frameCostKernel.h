// The arithmetic of one frame's cost and gradient, inline, for the public
// evaluations (frameCost.cpp) and for the descent, which keeps every value
// in registers and carries the projection of an accepted trial over to the
// gradient at the same quaternion.
//
// Every function here performs the same operations, on the same operands and
// in the same order, whoever calls it, so the results do not depend on the
// caller. The layouts are those of frameCost.h.
#pragma once

#include "rotation/dotProduct.h"

#if defined(ROTATION_OUTLINED_KERNEL) && !defined(ROTATION_KERNEL_BODIES)

// The tests that trace a descent's evaluations build these two functions out
// of line (ROTATION_OUTLINED_KERNEL), so that the linker can route the
// descent's calls through recorders; the module inlines them.
double projectionAndCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                         double* projRows, double* projGram, double* inverseNorm);
void gradientFromProjection(const double* q, double inverseNorm, const double* projRows, const double* shapeScatter,
                            const double* crossScatter, double* gradient, double* projRowsJac, double* projGramJac);

#else

#if defined(ROTATION_OUTLINED_KERNEL)
#define ROTATION_KERNEL_LINKAGE
#else
#define ROTATION_KERNEL_LINKAGE inline
#endif

// projRows = (N11, N21, N12, N22, N13, N23) / n and projGram = projRows' * projRows; returns 1/n.
//
// n = |q|^2 and the numerators are those of the rotation of q/|q|. Each
// entry of projRows is its numerator times 1/n (one division per
// evaluation); projGram(a, b) = R1a R1b + R2a R2b, its mirrored entries
// equal.
inline double formProjection(const double* q, double* projRows, double* projGram)
{
    const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    const double n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
    const double inverseNorm = 1.0 / n;
    const double r11 = (q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3) * inverseNorm;
    const double r21 = 2.0 * (q1 * q2 + q0 * q3) * inverseNorm;
    const double r12 = 2.0 * (q1 * q2 - q0 * q3) * inverseNorm;
    const double r22 = (q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3) * inverseNorm;
    const double r13 = 2.0 * (q1 * q3 + q0 * q2) * inverseNorm;
    const double r23 = 2.0 * (q2 * q3 - q0 * q1) * inverseNorm;
    const double g11 = r11 * r11 + r21 * r21;
    const double g21 = r12 * r11 + r22 * r21;
    const double g31 = r13 * r11 + r23 * r21;
    const double g22 = r12 * r12 + r22 * r22;
    const double g32 = r13 * r12 + r23 * r22;
    const double g33 = r13 * r13 + r23 * r23;
    projRows[0] = r11;
    projRows[1] = r21;
    projRows[2] = r12;
    projRows[3] = r22;
    projRows[4] = r13;
    projRows[5] = r23;
    projGram[0] = g11;
    projGram[1] = g21;
    projGram[2] = g31;
    projGram[3] = g21;
    projGram[4] = g22;
    projGram[5] = g32;
    projGram[6] = g31;
    projGram[7] = g32;
    projGram[8] = g33;
    return inverseNorm;
}

// cost = <projGram, shapeScatter> + (imageEnergy - 2 <projRows, crossScatter>), bracket first.
inline double costFromProjection(double imageEnergy, const double* shapeScatter, const double* crossScatter,
                                 const double* projRows, const double* projGram)
{
    const double bracket = imageEnergy - 2.0 * dotProduct(projRows, crossScatter, 6);
    return dotProduct(projGram, shapeScatter, 9) + bracket;
}

// cost(q) as frameCost; projRows, projGram and *inverseNorm = 1/|q|^2 at q.
ROTATION_KERNEL_LINKAGE double projectionAndCost(const double* q, double imageEnergy, const double* shapeScatter,
                                                 const double* crossScatter, double* projRows, double* projGram,
                                                 double* inverseNorm)
{
    *inverseNorm = formProjection(q, projRows, projGram);
    return costFromProjection(imageEnergy, shapeScatter, crossScatter, projRows, projGram);
}

// gradient[i] = 2 <shapeScatter, Pi' J_i> - 2 <J_i, crossScatter>, J_i = d projRows / d q_i, from projRows and 1/n at q.
//
// projRows and inverseNorm are those formProjection gives at q. When
// projRowsJac (24 values) and projGramJac (36 values) are not null, the
// Jacobian J_i and the one-sided Gram derivative Pi' J_i are stored there,
// column i for component i.
//
// The gradient's four components are independent and follow the same
// arithmetic, so they are computed side by side: component i in lane i of
// two-lane vectors (lanes q0, q1 and q2, q3). Every lane performs exactly
// the scalar operations, in the same order, so the results do not depend on
// the lanes; where the compiler has no vector extensions, plain loops over
// the four components stand in for the vectors.
#if defined(__GNUC__) && !defined(ROTATION_PORTABLE_LANES)

typedef double RotationPair __attribute__((vector_size(16)));

ROTATION_KERNEL_LINKAGE void gradientFromProjection(const double* q, double inverseNorm, const double* projRows,
                                                    const double* shapeScatter, const double* crossScatter,
                                                    double* gradient, double* projRowsJac, double* projGramJac)
{
    typedef RotationPair Pair;
    const auto both = [](double x) { return Pair{x, x}; };
    const auto swapped = [](Pair v) { return __builtin_shufflevector(v, v, 1, 0); };

    // 2 q_i in lane i, and the numerators' derivatives d N / d q_i (each
    // +-2 q_k) for N11, N21, N12, N22, N13, N23: lanes 0, 1 and lanes 2, 3.
    const Pair twoQLow = 2.0 * Pair{q[0], q[1]};
    const Pair twoQHigh = 2.0 * Pair{q[2], q[3]};
    const Pair plusMinus = {1.0, -1.0};
    const Pair minusPlus = {-1.0, 1.0};
    const Pair numeratorJacLow[6] = {twoQLow,           swapped(twoQHigh), swapped(twoQHigh) * minusPlus,
                                     twoQLow * plusMinus, twoQHigh,        -swapped(twoQLow)};
    const Pair numeratorJacHigh[6] = {-twoQHigh,           swapped(twoQLow), swapped(twoQLow) * plusMinus,
                                      twoQHigh * plusMinus, twoQLow,          swapped(twoQHigh)};
    const Pair inverse = both(inverseNorm);
    const Pair zero = {0.0, 0.0};
    // Everything read is read before the first store, which may alias it.
    double rows[6], shape[9], cross[6];
    for (int k = 0; k < 6; ++k) rows[k] = projRows[k];
    for (int k = 0; k < 9; ++k) shape[k] = shapeScatter[k];
    for (int k = 0; k < 6; ++k) cross[k] = crossScatter[k];
    Pair gramSumLow = zero, gramSumHigh = zero, crossSumLow = zero, crossSumHigh = zero;

    // Column b of every J_i, then the entries of Pi' J_i in that column and
    // their terms of the two dot products: index order is kept, since the
    // Gram entries a + 3b and the Jacobian entries 2b, 2b + 1 come in
    // increasing order with b outermost.
    for (int b = 0; b < 3; ++b) {
        // Quotient rule: d (N / n) / d q_i = (dN/dq_i - 2 q_i R) / n, for J1b and J2b.
        const Pair r1b = both(rows[2 * b]), r2b = both(rows[2 * b + 1]);
        const Pair first[2] = {(numeratorJacLow[2 * b] - twoQLow * r1b) * inverse,
                               (numeratorJacHigh[2 * b] - twoQHigh * r1b) * inverse};
        const Pair second[2] = {(numeratorJacLow[2 * b + 1] - twoQLow * r2b) * inverse,
                                (numeratorJacHigh[2 * b + 1] - twoQHigh * r2b) * inverse};
        // One-sided Gram derivative Pi' * J: entry (a, b) = R1a J1b + R2a J2b.
        for (int a = 0; a < 3; ++a) {
            const Pair r1a = both(rows[2 * a]), r2a = both(rows[2 * a + 1]);
            const Pair gramJacLow = r1a * first[0] + r2a * second[0];
            const Pair gramJacHigh = r1a * first[1] + r2a * second[1];
            const Pair s = both(shape[a + 3 * b]);
            gramSumLow += s * gramJacLow;
            gramSumHigh += s * gramJacHigh;
            if (projGramJac) {
                const int x = a + 3 * b;
                projGramJac[x] = gramJacLow[0];
                projGramJac[9 + x] = gramJacLow[1];
                projGramJac[18 + x] = gramJacHigh[0];
                projGramJac[27 + x] = gramJacHigh[1];
            }
        }
        const Pair c1 = both(cross[2 * b]), c2 = both(cross[2 * b + 1]);
        crossSumLow += first[0] * c1;
        crossSumHigh += first[1] * c1;
        crossSumLow += second[0] * c2;
        crossSumHigh += second[1] * c2;
        if (projRowsJac) {
            for (int e = 0; e < 2; ++e) {
                const Pair* entry = e == 0 ? first : second;
                projRowsJac[2 * b + e] = entry[0][0];
                projRowsJac[6 + 2 * b + e] = entry[0][1];
                projRowsJac[12 + 2 * b + e] = entry[1][0];
                projRowsJac[18 + 2 * b + e] = entry[1][1];
            }
        }
    }
    const Pair gradientLow = 2.0 * gramSumLow - 2.0 * crossSumLow;
    const Pair gradientHigh = 2.0 * gramSumHigh - 2.0 * crossSumHigh;
    gradient[0] = gradientLow[0];
    gradient[1] = gradientLow[1];
    gradient[2] = gradientHigh[0];
    gradient[3] = gradientHigh[1];
}

#else

ROTATION_KERNEL_LINKAGE void gradientFromProjection(const double* q, double inverseNorm, const double* projRows,
                                                    const double* shapeScatter, const double* crossScatter,
                                                    double* gradient, double* projRowsJac, double* projGramJac)
{
    // 2 q_i, and d N / d q_i (each +-2 q_k) for N11, N21, N12, N22, N13, N23.
    const double t0 = 2.0 * q[0], t1 = 2.0 * q[1], t2 = 2.0 * q[2], t3 = 2.0 * q[3];
    const double twoQ[4] = {t0, t1, t2, t3};
    const double numeratorJac[4][6] = {
        {t0, t3, -t3, t0, t2, -t1},
        {t1, t2, t2, -t1, t3, -t0},
        {-t2, t1, t1, t2, t0, t3},
        {-t3, t0, -t0, -t3, t1, t2},
    };
    for (int i = 0; i < 4; ++i) {
        double rowsJac[6], gramJac[9];
        // Quotient rule: d (N / n) / d q_i = (dN/dq_i - 2 q_i R) / n.
        for (int e = 0; e < 6; ++e) rowsJac[e] = (numeratorJac[i][e] - twoQ[i] * projRows[e]) * inverseNorm;
        // One-sided Gram derivative Pi' * J: entry (a, b) = R1a J1b + R2a J2b.
        for (int b = 0; b < 3; ++b) {
            for (int a = 0; a < 3; ++a) {
                gramJac[a + 3 * b] = projRows[2 * a] * rowsJac[2 * b] + projRows[2 * a + 1] * rowsJac[2 * b + 1];
            }
        }
        gradient[i] = 2.0 * dotProduct(shapeScatter, gramJac, 9) - 2.0 * dotProduct(rowsJac, crossScatter, 6);
        if (projRowsJac) {
            for (int e = 0; e < 6; ++e) projRowsJac[6 * i + e] = rowsJac[e];
        }
        if (projGramJac) {
            for (int x = 0; x < 9; ++x) projGramJac[9 * i + x] = gramJac[x];
        }
    }
}

#endif

// The gradient with its four components in the four lanes of one 256-bit
// vector (AVX2), for the processors that have it: the same operations as
// gradientFromProjection above, on the same operands and in the same order,
// lane i doing component i's. Built only where GCC's or Clang's x86 target
// attributes exist; callers pick it at run time (quadLanesSupported), so the
// module still runs on processors with SSE2 only. Without FMA: every product
// is rounded before its sum, as on the other paths. The Jacobians, when
// asked for, are kept as vectors (entry e or x of every component) and
// transposed into their columns at the end, four entries to a store.
// ROTATION_NO_QUAD_LANES leaves this path out, so that the tests can run the
// two-lane one on a processor with AVX2.
#if !defined(ROTATION_OUTLINED_KERNEL) && !defined(ROTATION_PORTABLE_LANES) && !defined(ROTATION_NO_QUAD_LANES) && \
    defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ROTATION_QUAD_LANES 1

typedef double RotationQuad __attribute__((vector_size(32)));

// True when this processor runs the four-lane gradient (AVX2).
inline bool quadLanesSupported() { return __builtin_cpu_supports("avx2"); }

// x in every lane.
__attribute__((target("avx2"))) inline RotationQuad quadOf(double x) { return RotationQuad{x, x, x, x}; }

// to[stride * i + k] = from[k][i] for k, i < 4: four vectors stored as the columns of a 4 x 4 block.
__attribute__((target("avx2"))) inline void storeTransposedQuads(const RotationQuad* from, double* to, int stride)
{
    const RotationQuad low01 = __builtin_shufflevector(from[0], from[1], 0, 4, 2, 6);
    const RotationQuad high01 = __builtin_shufflevector(from[0], from[1], 1, 5, 3, 7);
    const RotationQuad low23 = __builtin_shufflevector(from[2], from[3], 0, 4, 2, 6);
    const RotationQuad high23 = __builtin_shufflevector(from[2], from[3], 1, 5, 3, 7);
    // Stored through a vector type of the alignment of double, since the
    // columns start at any double.
    typedef double UnalignedQuad __attribute__((vector_size(32), aligned(8), may_alias));
    *reinterpret_cast<UnalignedQuad*>(to) = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    *reinterpret_cast<UnalignedQuad*>(to + stride) = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    *reinterpret_cast<UnalignedQuad*>(to + 2 * stride) = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    *reinterpret_cast<UnalignedQuad*>(to + 3 * stride) = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}

__attribute__((target("avx2"))) inline void gradientFromProjectionQuad(const double* q, double inverseNorm,
                                                                       const double* projRows,
                                                                       const double* shapeScatter,
                                                                       const double* crossScatter, double* gradient,
                                                                       double* projRowsJac, double* projGramJac)
{
    typedef RotationQuad Quad;
    // 2 q_i in lane i, and the numerators' derivatives d N / d q_i (each
    // +-2 q_k) for N11, N21, N12, N22, N13, N23.
    const Quad twoQ = 2.0 * Quad{q[0], q[1], q[2], q[3]};
    const Quad reversed = __builtin_shufflevector(twoQ, twoQ, 3, 2, 1, 0);
    const Quad halvesSwapped = __builtin_shufflevector(twoQ, twoQ, 2, 3, 0, 1);
    const Quad pairsSwapped = __builtin_shufflevector(twoQ, twoQ, 1, 0, 3, 2);
    const Quad numeratorJac[6] = {twoQ * Quad{1.0, 1.0, -1.0, -1.0},     reversed,
                                  reversed * Quad{-1.0, 1.0, 1.0, -1.0}, twoQ * Quad{1.0, -1.0, 1.0, -1.0},
                                  halvesSwapped,                         pairsSwapped * Quad{-1.0, -1.0, 1.0, 1.0}};
    const Quad inverse = quadOf(inverseNorm);
    // Everything read is read before the first store, which may alias it.
    double rows[6], shape[9], cross[6];
    for (int k = 0; k < 6; ++k) rows[k] = projRows[k];
    for (int k = 0; k < 9; ++k) shape[k] = shapeScatter[k];
    for (int k = 0; k < 6; ++k) cross[k] = crossScatter[k];
    Quad gramSum = quadOf(0.0), crossSum = quadOf(0.0);
    Quad rowsJacs[6], gramJacs[9];

    // Column b of every J_i, then the entries of Pi' J_i in that column and
    // their terms of the two dot products, in index order as above.
    for (int b = 0; b < 3; ++b) {
        // Quotient rule: d (N / n) / d q_i = (dN/dq_i - 2 q_i R) / n, for J1b and J2b.
        const Quad first = (numeratorJac[2 * b] - twoQ * quadOf(rows[2 * b])) * inverse;
        const Quad second = (numeratorJac[2 * b + 1] - twoQ * quadOf(rows[2 * b + 1])) * inverse;
        // One-sided Gram derivative Pi' * J: entry (a, b) = R1a J1b + R2a J2b.
        for (int a = 0; a < 3; ++a) {
            const Quad gramJac = quadOf(rows[2 * a]) * first + quadOf(rows[2 * a + 1]) * second;
            gramSum += quadOf(shape[a + 3 * b]) * gramJac;
            gramJacs[a + 3 * b] = gramJac;
        }
        crossSum += first * quadOf(cross[2 * b]);
        crossSum += second * quadOf(cross[2 * b + 1]);
        rowsJacs[2 * b] = first;
        rowsJacs[2 * b + 1] = second;
    }
    const Quad sum = 2.0 * gramSum - 2.0 * crossSum;
    for (int i = 0; i < 4; ++i) gradient[i] = sum[i];
    // Column i of each Jacobian takes lane i: entries 0-3 (and 4-7 of
    // projGramJac) of the four columns go through 4 x 4 transposes, the
    // rest one value at a time.
    if (projRowsJac) {
        storeTransposedQuads(rowsJacs, projRowsJac, 6);
        for (int i = 0; i < 4; ++i) {
            projRowsJac[6 * i + 4] = rowsJacs[4][i];
            projRowsJac[6 * i + 5] = rowsJacs[5][i];
        }
    }
    if (projGramJac) {
        storeTransposedQuads(gramJacs, projGramJac, 9);
        storeTransposedQuads(gramJacs + 4, projGramJac + 4, 9);
        for (int i = 0; i < 4; ++i) projGramJac[9 * i + 8] = gramJacs[8][i];
    }
}

#endif

#undef ROTATION_KERNEL_LINKAGE

#endif
