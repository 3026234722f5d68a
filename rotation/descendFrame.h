// Steepest descent with step halving on one frame's rotation cost.
#pragma once

#include <cstdint>

// quats[4i..4i+3] <- descent from quats[4start..4start+3]; cost[i] <- its end cost d when d < cost[i] or cost[i] < 0.
//
// The frame's moments (imageEnergy, shapeScatter: 9 values, crossScatter:
// 6 values) are read only. The six scratch arrays (projRows: 6,
// projRowsJac: 24, projGram: 9, projGramJac: 36, trialQuat: 4, gradient: 4)
// carry nothing in or out; the descent keeps its evaluations in registers
// and writes only gradient. Slot i always takes the result of the descent;
// only the cost entry is guarded. A finite, non-zero start whose squared
// length overflows or is below the normal range (lengths beyond about
// 1e154 or below about 1e-154) is brought to unit length in slot i before
// the descent, so that it descends as a unit start does; any other start
// is taken exactly as it is.
//
// On a processor with AVX2 the descent's gradients are formed four lanes at a
// time (frameCostKernel.h), with the same bits as on any other processor.
void descendFrame(double imageEnergy, const double* shapeScatter, const double* crossScatter, double* cost,
                  double* quats, int32_t i, int32_t start, double* projRows, double* projRowsJac, double* projGram,
                  double* projGramJac, double* trialQuat, double* gradient);
