// RowMatrix: the one matrix type of basisSolve. A dense row-major block of
// doubles reached through a table of row pointers; the table is the handle.
//
// A RowMatrix records neither its row count nor its column count: whoever
// creates one knows them and passes them along. Element (r, c) is m[r][c];
// entry 0 of the table is the data block itself, so m[0] is the whole
// matrix in row-major order (a vector of length n is one row of n columns).
// The table has one entry even when there are no rows, so that it can still
// hold the (empty) data block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/hostApi.h"

using RowMatrix = double**;

// bytes = size of the table plus the data block of a rows x cols matrix;
// false when that size is not representable in a size_t.
bool matrixByteSize(int32_t rows, int32_t cols, size_t* bytes);

// A row-major copy of a two-dimensional host array, or nullptr. rows and cols
// receive its counts when it is two-dimensional; a non-2-D array prints
// "Input matrix has %d dimensions, not 2!\n" and is not read further.
RowMatrix importMatrix(const mxArray* array, int32_t* rows, int32_t* cols);

// A rows x cols matrix of 0.0, or nullptr when it cannot be had.
RowMatrix newZeroMatrix(int32_t rows, int32_t cols);

// Gives back the data block (entry 0) and then the table; nullptr is ignored.
void releaseMatrix(RowMatrix matrix);
