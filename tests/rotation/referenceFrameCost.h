// A straightforward evaluation of the frame cost and its gradient, step by
// step (numerators, projection, Gram matrix, quotient-rule Jacobian,
// one-sided Gram derivative, dot products), with the same arithmetic per
// value as the module's. The module's evaluation must give the same bits.
#pragma once

double referenceFrameCost(const double* q, double imageEnergy, const double* shapeScatter,
                          const double* crossScatter, double* projRows, double* projGram);

double referenceFrameCostGradient(const double* q, double* gradient, double imageEnergy, const double* shapeScatter,
                                  const double* crossScatter, double* projRows, double* projRowsJac, double* projGram,
                                  double* projGramJac);
