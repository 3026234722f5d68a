#include "rotation/frameCost.h"

#include "rotation/frameCostKernel.h"

double frameCost(const double* q, double imageEnergy, const double* shapeScatter, const double* crossScatter,
                 double* projRows, double* projGram)
{
    // Formed in registers and stored once.
    double rows[6], gram[9], inverseNorm;
    const double cost = projectionAndCost(q, imageEnergy, shapeScatter, crossScatter, rows, gram, &inverseNorm);
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}

double frameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                         const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                         double* projGramJac)
{
    double rows[6], gram[9], inverseNorm, g[4];
    const double cost = projectionAndCost(q, imageEnergy, shapeScatter, crossScatter, rows, gram, &inverseNorm);
    gradientFromProjection(q, inverseNorm, rows, shapeScatter, crossScatter, g, projRowsJac, projGramJac);
    for (int k = 0; k < 4; ++k) gradient[k] = g[k];
    for (int k = 0; k < 6; ++k) projRows[k] = rows[k];
    for (int k = 0; k < 9; ++k) projGram[k] = gram[k];
    return cost;
}
