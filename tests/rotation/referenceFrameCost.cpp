#include "tests/rotation/referenceFrameCost.h"

#include "rotation/dotProduct.h"

namespace {

// projRows = (N11, N21, N12, N22, N13, N23) / n with n = |q|^2; returns 1/n.
inline double formProjRows(const double* q, double* projRows)
{
    const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    const double n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
    // One division, then products: each entry is its numerator times 1/n.
    const double inverseNorm = 1.0 / n;
    projRows[0] = (q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3) * inverseNorm;  // R11
    projRows[1] = 2.0 * (q1 * q2 + q0 * q3) * inverseNorm;                // R21
    projRows[2] = 2.0 * (q1 * q2 - q0 * q3) * inverseNorm;                // R12
    projRows[3] = (q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3) * inverseNorm;  // R22
    projRows[4] = 2.0 * (q1 * q3 + q0 * q2) * inverseNorm;                // R13
    projRows[5] = 2.0 * (q2 * q3 - q0 * q1) * inverseNorm;                // R23
    return inverseNorm;
}

// projGram(a, b) = R1a R1b + R2a R2b, all nine entries.
inline void formProjGram(const double* projRows, double* projGram)
{
    for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) {
            projGram[a + 3 * b] = projRows[2 * a] * projRows[2 * b] + projRows[2 * a + 1] * projRows[2 * b + 1];
        }
    }
}

// cost = <projGram, shapeScatter> + (imageEnergy - 2 <projRows, crossScatter>), bracket first.
inline double costFromBlocks(double imageEnergy, const double* shapeScatter, const double* crossScatter,
                             const double* projRows, const double* projGram)
{
    const double bracket = imageEnergy - 2.0 * dotProduct(projRows, crossScatter, 6);
    return dotProduct(projGram, shapeScatter, 9) + bracket;
}

}  // namespace

double referenceFrameCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                          double* projRows, double* projGram)
{
    formProjRows(q, projRows);
    formProjGram(projRows, projGram);
    return costFromBlocks(imageEnergy, shapeScatter, crossScatter, projRows, projGram);
}

double referenceFrameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                                  const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                                  double* projGramJac)
{
    const double inverseNorm = formProjRows(q, projRows);
    formProjGram(projRows, projGram);

    const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    // d N / d q_i for the numerators in storage order N11, N21, N12, N22, N13, N23.
    const double numeratorJac[4][6] = {
        {2.0 * q0, 2.0 * q3, -2.0 * q3, 2.0 * q0, 2.0 * q2, -2.0 * q1},
        {2.0 * q1, 2.0 * q2, 2.0 * q2, -2.0 * q1, 2.0 * q3, -2.0 * q0},
        {-2.0 * q2, 2.0 * q1, 2.0 * q1, 2.0 * q2, 2.0 * q0, 2.0 * q3},
        {-2.0 * q3, 2.0 * q0, -2.0 * q0, -2.0 * q3, 2.0 * q1, 2.0 * q2},
    };

    for (int i = 0; i < 4; ++i) {
        double* rowsJac = projRowsJac + 6 * i;
        double* gramJac = projGramJac + 9 * i;
        // Quotient rule: d (N / n) / d q_i = (dN/dq_i - 2 q_i R) / n.
        const double twoQi = 2.0 * q[i];
        for (int e = 0; e < 6; ++e) {
            rowsJac[e] = (numeratorJac[i][e] - twoQi * projRows[e]) * inverseNorm;
        }
        // One-sided Gram derivative Pi' * J: entry (a, b) = R1a J1b + R2a J2b.
        for (int b = 0; b < 3; ++b) {
            for (int a = 0; a < 3; ++a) {
                gramJac[a + 3 * b] = projRows[2 * a] * rowsJac[2 * b] + projRows[2 * a + 1] * rowsJac[2 * b + 1];
            }
        }
        // With shapeScatter symmetric, <Pi' J, shapeScatter> is half of <d projGram / d q_i, shapeScatter>.
        gradient[i] = 2.0 * dotProduct(shapeScatter, gramJac, 9) - 2.0 * dotProduct(rowsJac, crossScatter, 6);
    }

    return costFromBlocks(imageEnergy, shapeScatter, crossScatter, projRows, projGram);
}
