#include "basis/rowMatrix.h"

#include <cstring>

#include "host/hostCounts.h"
#include "host/hostMemory.h"

namespace {

// tableBytes, dataBytes = the two block sizes of a rows x cols matrix; false
// when either does not fit a size_t. The table has at least one entry.
bool blockSizes(int32_t rows, int32_t cols, size_t* tableBytes, size_t* dataBytes)
{
    if (rows < 0 || cols < 0) return false;
    const size_t tableEntries = rows == 0 ? 1 : static_cast<size_t>(rows);
    size_t elements = 0;
    return sizeProduct(tableEntries, sizeof(double*), tableBytes)
        && sizeProduct(static_cast<size_t>(rows), static_cast<size_t>(cols), &elements)
        && sizeProduct(elements, sizeof(double), dataBytes);
}

// A table and a data block for rows x cols, rows set, data not yet written;
// nullptr (and nothing held) when either block cannot be had.
RowMatrix allocateMatrix(int32_t rows, int32_t cols)
{
    size_t tableBytes = 0;
    size_t dataBytes = 0;
    if (!blockSizes(rows, cols, &tableBytes, &dataBytes)) return nullptr;
    RowMatrix table = static_cast<RowMatrix>(hostAllocate(tableBytes));
    if (!table) return nullptr;
    double* data = static_cast<double*>(hostAllocate(dataBytes));
    if (!data) {
        hostRelease(table);
        return nullptr;
    }
    table[0] = data;
    for (int32_t r = 1; r < rows; ++r) {
        table[r] = data + static_cast<size_t>(r) * static_cast<size_t>(cols);
    }
    return table;
}

}  // namespace

bool matrixByteSize(int32_t rows, int32_t cols, size_t* bytes)
{
    size_t tableBytes = 0;
    size_t dataBytes = 0;
    if (!blockSizes(rows, cols, &tableBytes, &dataBytes)) return false;
    if (tableBytes > SIZE_MAX - dataBytes) return false;
    *bytes = tableBytes + dataBytes;
    return true;
}

RowMatrix importMatrix(const mxArray* array, int32_t* rows, int32_t* cols)
{
    const mwSize dimensions = mxGetNumberOfDimensions(array);
    if (dimensions != 2) {
        mexPrintf("Input matrix has %d dimensions, not 2!\n", static_cast<int>(dimensions));
        return nullptr;
    }
    // Counts beyond the 32-bit range cannot be described and count as a
    // failed allocation; rows and cols are then left as they were.
    int32_t rowCount = 0;
    int32_t colCount = 0;
    if (!hostToCount(mxGetM(array), &rowCount) || !hostToCount(mxGetN(array), &colCount)) return nullptr;
    *rows = rowCount;
    *cols = colCount;

    RowMatrix matrix = allocateMatrix(rowCount, colCount);
    if (!matrix) return nullptr;

    // One pass over the source in its column-major storage order; every
    // element of the block is written, so it is not zero-filled first. An
    // empty array is not walked: 0 x 2^31 has no element but many columns.
    if (rowCount == 0 || colCount == 0) return matrix;
    const double* source = mxGetPr(array);
    double* data = matrix[0];
    const size_t rowStride = static_cast<size_t>(colCount);
    size_t s = 0;
    for (size_t c = 0; c < static_cast<size_t>(colCount); ++c) {
        for (size_t r = 0; r < static_cast<size_t>(rowCount); ++r) {
            data[r * rowStride + c] = source[s++];
        }
    }
    return matrix;
}

RowMatrix newZeroMatrix(int32_t rows, int32_t cols)
{
    RowMatrix matrix = allocateMatrix(rows, cols);
    if (!matrix) return nullptr;
    const size_t elements = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (elements != 0) std::memset(matrix[0], 0, elements * sizeof(double));
    return matrix;
}

void releaseMatrix(RowMatrix matrix)
{
    if (!matrix) return;
    hostRelease(matrix[0]);
    hostRelease(matrix);
}
