#include "basis/rowMatrix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // The imports and the normal equations of a large problem are tens of
    // megabytes, freshly allocated on every call.
    adviseHugePages(data, dataBytes);
    for (int32_t r = 1; r < rows; ++r) {
        table[r] = data + static_cast<size_t>(r) * static_cast<size_t>(cols);
    }
    return table;
}

// The copy from column-major to row-major storage moves tiles of tileEdge x
// tileEdge elements: eight doubles, a cache line's length, of each source column and
// of each block row. The tiles are taken in blocks of blockEdge x blockEdge,
// one band of tileEdge rows across the block after another, so that a band
// writes tileEdge runs of blockEdge consecutive elements and reads one line
// of each of blockEdge columns, whose next line the following band reads
// while it is still in cache. Both streams thus run along whole lines
// whatever the shape, where a column-by-column pass writes each element a
// whole row's length from the previous one.
constexpr size_t tileEdge = 8;
constexpr size_t blockEdge = 256;

// Two doubles moved as one: a pair of rows of one source column, or a pair of
// columns of one block row.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairIndex __attribute__((vector_size(16)));

// Lane i of the result is lane i_k of (a, b) taken as one four-lane vector.
#if defined(__clang__)
#define shufflePair(a, b, i0, i1) __builtin_shufflevector(a, b, i0, i1)
#else
#define shufflePair(a, b, i0, i1) __builtin_shuffle(a, b, PairIndex{i0, i1})
#endif

// One pair of data, written past the caches when stream is set (the pair
// must then be 16-byte aligned).
inline void storePair(double* target, Pair value, bool stream)
{
#if defined(__SSE2__)
    if (stream) {
        _mm_stream_pd(target, value);
        return;
    }
#else
    (void)stream;
#endif
    std::memcpy(target, &value, sizeof value);
}

// The full tile whose first element is source[0] (column stride rows) and
// data[0] (row stride cols), in squares of 2 x 2: each square reads two
// column pairs and writes them as two row pairs.
inline void copyFullTile(const double* source, size_t rows, size_t cols, double* data, bool stream)
{
    for (size_t r = 0; r < tileEdge; r += 2) {
        for (size_t c = 0; c < tileEdge; c += 2) {
            Pair left, right;  // (r, c), (r + 1, c) and (r, c + 1), (r + 1, c + 1)
            std::memcpy(&left, source + r + c * rows, sizeof left);
            std::memcpy(&right, source + r + (c + 1) * rows, sizeof right);
            const Pair upper = shufflePair(left, right, 0, 2);
            const Pair lower = shufflePair(left, right, 1, 3);
            storePair(data + r * cols + c, upper, stream);
            storePair(data + (r + 1) * cols + c, lower, stream);
        }
    }
}

// A ragged tile at the block's edge: tileRows x tileCols elements, one by one.
inline void copyPartialTile(const double* source, size_t rows, size_t cols, double* data, size_t tileRows,
                            size_t tileCols)
{
    for (size_t r = 0; r < tileRows; ++r)
        for (size_t c = 0; c < tileCols; ++c) data[r * cols + c] = source[r + c * rows];
}

// A copy of at least streamBytes is written past the caches: it would not
// stay in them anyway, and streamed stores do not first read each line they
// fill. Every full tile's pairs are 16-byte aligned when the block is and
// rows have an even length; otherwise, and without SSE2, it is stored as usual.
constexpr size_t streamBytes = size_t(8) << 20;

bool streamsCopy(size_t rows, size_t cols, const double* data)
{
#if defined(__SSE2__)
    return rows * cols >= streamBytes / sizeof(double) && cols % 2 == 0
        && reinterpret_cast<uintptr_t>(data) % 16 == 0;
#else
    (void)rows;
    (void)cols;
    (void)data;
    return false;
#endif
}

// data = the rows x cols column-major source in row-major order: source
// element r + c*rows goes to element r*cols + c. Each source element is read
// once and each element of data written once.
void copyTransposed(const double* source, size_t rows, size_t cols, double* data)
{
    const bool stream = streamsCopy(rows, cols, data);
    for (size_t blockRow = 0; blockRow < rows; blockRow += blockEdge) {
        const size_t rowEnd = std::min(rows, blockRow + blockEdge);
        for (size_t blockCol = 0; blockCol < cols; blockCol += blockEdge) {
            const size_t colEnd = std::min(cols, blockCol + blockEdge);
            for (size_t r = blockRow; r < rowEnd; r += tileEdge) {
                const size_t tileRows = std::min(tileEdge, rowEnd - r);
                for (size_t c = blockCol; c < colEnd; c += tileEdge) {
                    const size_t tileCols = std::min(tileEdge, colEnd - c);
                    const double* tileSource = source + r + c * rows;
                    double* tileData = data + r * cols + c;
                    if (tileRows == tileEdge && tileCols == tileEdge) {
                        copyFullTile(tileSource, rows, cols, tileData, stream);
                    } else {
                        copyPartialTile(tileSource, rows, cols, tileData, tileRows, tileCols);
                    }
                }
            }
        }
    }
#if defined(__SSE2__)
    // Streamed stores are weakly ordered: they are made visible before the
    // copy is handed back.
    if (stream) _mm_sfence();
#endif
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

    // Every element of the block is written, so it is not zero-filled first.
    // An empty array is not walked: 0 x 2^31 has no element but many columns.
    if (rowCount == 0 || colCount == 0) return matrix;
    copyTransposed(mxGetPr(array), static_cast<size_t>(rowCount), static_cast<size_t>(colCount), matrix[0]);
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
