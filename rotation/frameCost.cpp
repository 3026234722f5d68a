#include "rotation/frameCost.h"

#include "rotation/dotProduct.h"

namespace {

// projRows = (N11, N21, N12, N22, N13, N23) / n and projGram = projRows' * projRows; returns 1/n.
//
// n = |q|^2 and the numerators are those of the rotation of q/|q|. Each
// entry of projRows is its numerator times 1/n (one division per
// evaluation); projGram(a, b) = R1a R1b + R2a R2b, its mirrored entries
// equal. Everything is formed in registers and stored once.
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

}  // namespace

double frameCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                 double* projRows, double* projGram)
{
    double rows[6], gram[9];
    formProjection(q, rows, gram);
    const double cost = costFromProjection(imageEnergy, shapeScatter, crossScatter, rows, gram);
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}

// The gradient's four components are independent and follow the same
// arithmetic, so they are computed side by side: component i in lane i of
// two-lane vectors (lanes q0, q1 and q2, q3). Every lane performs exactly
// the scalar operations, in the same order, so the results do not depend on
// the lanes; where the compiler has no vector extensions, plain arrays of
// four stand in for the vectors.
#if defined(__GNUC__) && !defined(ROTATION_PORTABLE_LANES)
namespace {
typedef double Pair __attribute__((vector_size(16)));
inline Pair both(double x) { return Pair{x, x}; }
inline Pair swapped(Pair v) { return __builtin_shufflevector(v, v, 1, 0); }
}  // namespace

double frameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                         const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                         double* projGramJac)
{
    double rows[6], gram[9];
    const double inverseNorm = formProjection(q, rows, gram);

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

    // Quotient rule: d (N / n) / d q_i = (dN/dq_i - 2 q_i R) / n.
    const Pair inverse = both(inverseNorm);
    Pair rowsJacLow[6], rowsJacHigh[6];
    for (int e = 0; e < 6; ++e) {
        const Pair r = both(rows[e]);
        rowsJacLow[e] = (numeratorJacLow[e] - twoQLow * r) * inverse;
        rowsJacHigh[e] = (numeratorJacHigh[e] - twoQHigh * r) * inverse;
    }
    // One-sided Gram derivative Pi' * J: entry (a, b) = R1a J1b + R2a J2b.
    Pair gramJacLow[9], gramJacHigh[9];
    for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) {
            const Pair r1 = both(rows[2 * a]), r2 = both(rows[2 * a + 1]);
            gramJacLow[a + 3 * b] = r1 * rowsJacLow[2 * b] + r2 * rowsJacLow[2 * b + 1];
            gramJacHigh[a + 3 * b] = r1 * rowsJacHigh[2 * b] + r2 * rowsJacHigh[2 * b + 1];
        }
    }
    // gradient_i = 2 <shapeScatter, gramJac_i> - 2 <rowsJac_i, crossScatter>:
    // each lane is dotProduct's running sum from 0 in index order.
    Pair gramSumLow = {0.0, 0.0}, gramSumHigh = {0.0, 0.0};
    for (int x = 0; x < 9; ++x) {
        const Pair s = both(shapeScatter[x]);
        gramSumLow += s * gramJacLow[x];
        gramSumHigh += s * gramJacHigh[x];
    }
    Pair crossSumLow = {0.0, 0.0}, crossSumHigh = {0.0, 0.0};
    for (int e = 0; e < 6; ++e) {
        const Pair c = both(crossScatter[e]);
        crossSumLow += rowsJacLow[e] * c;
        crossSumHigh += rowsJacHigh[e] * c;
    }
    const Pair gradientLow = 2.0 * gramSumLow - 2.0 * crossSumLow;
    const Pair gradientHigh = 2.0 * gramSumHigh - 2.0 * crossSumHigh;

    const double cost = costFromProjection(imageEnergy, shapeScatter, crossScatter, rows, gram);

    // Column i of each Jacobian is lane i.
    gradient[0] = gradientLow[0];
    gradient[1] = gradientLow[1];
    gradient[2] = gradientHigh[0];
    gradient[3] = gradientHigh[1];
    for (int e = 0; e < 6; ++e) {
        projRowsJac[e] = rowsJacLow[e][0];
        projRowsJac[6 + e] = rowsJacLow[e][1];
        projRowsJac[12 + e] = rowsJacHigh[e][0];
        projRowsJac[18 + e] = rowsJacHigh[e][1];
    }
    for (int x = 0; x < 9; ++x) {
        projGramJac[x] = gramJacLow[x][0];
        projGramJac[9 + x] = gramJacLow[x][1];
        projGramJac[18 + x] = gramJacHigh[x][0];
        projGramJac[27 + x] = gramJacHigh[x][1];
    }
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}

#else

double frameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                         const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                         double* projGramJac)
{
    double rows[6], gram[9];
    const double inverseNorm = formProjection(q, rows, gram);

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
        double* rowsJac = projRowsJac + 6 * i;
        double* gramJac = projGramJac + 9 * i;
        // Quotient rule: d (N / n) / d q_i = (dN/dq_i - 2 q_i R) / n.
        for (int e = 0; e < 6; ++e) rowsJac[e] = (numeratorJac[i][e] - twoQ[i] * rows[e]) * inverseNorm;
        // One-sided Gram derivative Pi' * J: entry (a, b) = R1a J1b + R2a J2b.
        for (int b = 0; b < 3; ++b) {
            for (int a = 0; a < 3; ++a) {
                gramJac[a + 3 * b] = rows[2 * a] * rowsJac[2 * b] + rows[2 * a + 1] * rowsJac[2 * b + 1];
            }
        }
        gradient[i] = 2.0 * dotProduct(shapeScatter, gramJac, 9) - 2.0 * dotProduct(rowsJac, crossScatter, 6);
    }
    const double cost = costFromProjection(imageEnergy, shapeScatter, crossScatter, rows, gram);
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}

#endif
