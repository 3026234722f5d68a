// Import of host arrays into row-major copies, zero matrices and their release.
#include <gtest/gtest.h>

#include <ostream>
#include <cstdint>
#include <cstring>
#include <vector>

#include "basis/rowMatrix.h"
#include "host/standin/standinRuntime.h"

namespace {

// For twoByThree the source columns are (1, 2), (3, 4) and (5, 6), so the rows read 1 3 5 and 2 4
// 6.
struct ImportCase {
    const char* name;
    size_t rows, cols;
    std::vector<double> source;   // column-major
    std::vector<double> rowMajor; // expected data block
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }


class ImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportTest, CopiesIntoRowMajorBlockWithRowTable)
{
    const ImportCase& c = GetParam();
    mxArray* array = standin::createDouble({c.rows, c.cols}, c.source);
    // Counted after the host array exists, so that the differences below come from the import and
    // its release alone.
    const long blocksBefore = standin::liveBlocks();
    // -1 is no valid extent, so an output left unwritten shows up even in the cases that expect 0.
    int32_t rows = -1, cols = -1;
    RowMatrix m = importMatrix(array, &rows, &cols);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rows, int32_t(c.rows));
    EXPECT_EQ(cols, int32_t(c.cols));
    for (size_t i = 0; i < c.rowMajor.size(); ++i) EXPECT_EQ(m[0][i], c.rowMajor[i]) << i;
    for (size_t r = 0; r < c.rows; ++r) {
        // The rows must lie back to back in a single block, since callers also walk the whole
        // matrix through m[0].
        EXPECT_EQ(m[r], m[0] + r * c.cols);
        // A second check straight from the column-major source, independent of the hand-written
        // rowMajor list.
        for (size_t k = 0; k < c.cols; ++k) EXPECT_EQ(m[r][k], c.source[r + k * c.rows]);
    }
    // A successful import holds exactly two blocks, also for the shapes without elements, and the
    // release must give both back.
    EXPECT_EQ(standin::liveBlocks(), blocksBefore + 2);
    releaseMatrix(m);
    EXPECT_EQ(standin::liveBlocks(), blocksBefore);
    EXPECT_EQ(standin::takePrinted(), "");
    standin::destroyArray(array);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ImportTest,
    ::testing::Values(
        ImportCase{"twoByThree", 2, 3, {1, 2, 3, 4, 5, 6}, {1, 3, 5, 2, 4, 6}},
        ImportCase{"oneRow", 1, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        ImportCase{"oneColumn", 4, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        ImportCase{"noRows", 0, 5, {}, {}},
        ImportCase{"empty", 0, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shapes around the copy's tiles of 8 x 8 and blocks of 256 x 256: empty,
// single, one short of, equal to and one past a tile or a block, ragged on
// one side only, odd, tall and wide; and shapes on both sides of the size
// from which the copy is streamed.
struct ShapeCase {
    const char* name;
    size_t rows, cols;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ImportShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ImportShape, EveryElementLandsAtItsRowAndColumn)
{
    const ShapeCase& c = GetParam();
    // Distinct values, negative zero and a NaN with a payload among them, so
    // that a misplaced, dropped or altered element shows in its bits.
    std::vector<double> source(c.rows * c.cols);
    // Steps of one third stay distinct at these sizes, so two swapped elements cannot compare
    // equal.
    for (size_t i = 0; i < source.size(); ++i) source[i] = 1.0 + double(i) / 3.0;
    // Guards both indices: with one element, source[1] would not exist and size() - 2 would wrap
    // around.
    if (source.size() > 2) {
        source[1] = -0.0;
        const uint64_t payload = 0x7ff8000000abcdefULL;
        std::memcpy(&source[source.size() - 2], &payload, sizeof payload);
    }
    mxArray* array = standin::createDouble({c.rows, c.cols}, source);
    const long blocksBefore = standin::liveBlocks();
    int32_t rows = -1, cols = -1;
    RowMatrix m = importMatrix(array, &rows, &cols);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rows, int32_t(c.rows));
    EXPECT_EQ(cols, int32_t(c.cols));
    EXPECT_EQ(standin::liveBlocks(), blocksBefore + 2);
    // Mismatches are counted and checked once, because the largest shapes have over a million
    // elements and a failure for each would flood the output. The comparison is by bytes, since
    // NaN is unequal to itself and -0.0 equals 0.0.
    long misplaced = 0;
    for (size_t r = 0; r < c.rows; ++r) {
        EXPECT_EQ(m[r], m[0] + r * c.cols) << r;
        for (size_t k = 0; k < c.cols; ++k)
            misplaced += std::memcmp(&m[r][k], &source[r + k * c.rows], sizeof(double)) != 0;
    }
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(standin::takePrinted(), "");
    releaseMatrix(m);
    EXPECT_EQ(standin::liveBlocks(), blocksBefore);
    standin::destroyArray(array);
}

// Against 2^20 = 1048576 elements, 1023 x 1024 is 1024 short, 1024 x 1024 is equal, 131081 x 10
// has 1310810 and 1025 x 1025 has 1050625. Among the smaller shapes, 523 is two blocks of 256 plus
// 11, and 2049 is eight blocks plus 1.
INSTANTIATE_TEST_SUITE_P(AroundTiles, ImportShape,
    ::testing::Values(
        ShapeCase{"noRowsWide", 0, 600},
        ShapeCase{"noColumnsTall", 600, 0},
        ShapeCase{"single", 1, 1},
        ShapeCase{"tileLessOne", 7, 7},
        ShapeCase{"tile", 8, 8},
        ShapeCase{"tilePlusOne", 9, 9},
        ShapeCase{"tileByTilePlusOne", 8, 9},
        ShapeCase{"tilePlusOneByTile", 9, 8},
        ShapeCase{"blockLessOne", 255, 255},
        ShapeCase{"block", 256, 256},
        ShapeCase{"blockPlusOne", 257, 257},
        ShapeCase{"oddLarge", 523, 389},
        ShapeCase{"tall", 2049, 13},
        ShapeCase{"wide", 13, 2049},
        ShapeCase{"oneLongRow", 1, 777},
        ShapeCase{"oneLongColumn", 777, 1},
        // Around the size from which the copy is streamed past the caches
        // (2^20 elements), and one above it whose odd row length keeps it
        // on ordinary stores.
        ShapeCase{"streamLessOneRow", 1023, 1024},
        ShapeCase{"streamFromHere", 1024, 1024},
        ShapeCase{"streamTallRagged", 131081, 10},
        ShapeCase{"aboveStreamOddRowLength", 1025, 1025}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Import, ThreeDimensionalArrayPrintsNoticeAndLeavesCountsAlone)
{
    mxArray* array = standin::createDouble({4, 5, 2});
    // Discards earlier output so that the comparison below sees only the notice from this import.
    standin::takePrinted();
    const long blocksBefore = standin::liveBlocks();
    // Neither 7 nor 9 can come from a 4 x 5 x 2 array, not even as the product of the trailing
    // extents (10), so any write to the counts would show.
    int32_t rows = 7, cols = 9;
    EXPECT_EQ(importMatrix(array, &rows, &cols), nullptr);
    EXPECT_EQ(standin::takePrinted(), "Input matrix has 3 dimensions, not 2!\n");
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(cols, 9);
    EXPECT_EQ(standin::liveBlocks(), blocksBefore);
    standin::destroyArray(array);
}

TEST(Import, ComplexArrayKeepsRealPart)
{
    mxArray* array = standin::createArray(mxDOUBLE_CLASS, {2, 2}, mxCOMPLEX);
    const double re[] = {1, 2, 3, 4};
    std::memcpy(mxGetPr(array), re, sizeof re);
    // The imaginary parts run from 100 to 103, apart from the real 1 to 4, so an imaginary value
    // in the result would be noticed.
    for (int i = 0; i < 4; ++i) mxGetPi(array)[i] = 100 + i;
    int32_t rows = 0, cols = 0;
    RowMatrix m = importMatrix(array, &rows, &cols);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0][0], 1);
    // The second source value is m[1][0] and the third m[0][1], because the host stores columns
    // first.
    EXPECT_EQ(m[0][1], 3);
    EXPECT_EQ(m[1][0], 2);
    EXPECT_EQ(m[1][1], 4);
    releaseMatrix(m);
    standin::destroyArray(array);
}

TEST(Import, EitherFailedAllocationLeavesNothingHeld)
{
    mxArray* array = standin::createDouble({2, 3}, {1, 2, 3, 4, 5, 6});
    // k selects which of the import's two allocations fails. The case k = 1 matters most: the
    // first block is already held by then and has to be released before null is returned.
    for (long k = 0; k < 2; ++k) {
        const long blocksBefore = standin::liveBlocks();
        standin::resetAllocations();
        standin::failAllocation(k);
        int32_t rows = 0, cols = 0;
        EXPECT_EQ(importMatrix(array, &rows, &cols), nullptr) << k;
        EXPECT_EQ(standin::liveBlocks(), blocksBefore) << k;
        standin::failAllocation(-1);
    }
    standin::resetAllocations();
    standin::destroyArray(array);
}

TEST(ZeroMatrix, TwoByThreeIsZeroWithRowTable)
{
    RowMatrix m = newZeroMatrix(2, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[1], m[0] + 3);
    // Reading all six elements through m[0] relies on both rows sharing one block.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[0][i], 0.0);
    releaseMatrix(m);
}

TEST(ZeroMatrix, ByteSizesThatWrapAreFailures)
{
    size_t bytes = 0;
    EXPECT_TRUE(matrixByteSize(2, 3, &bytes));
    // One pointer for each row plus the elements: with 8-byte pointers, 16 + 48 = 64 bytes.
    EXPECT_EQ(bytes, 2 * sizeof(double*) + 6 * sizeof(double));
    EXPECT_TRUE(matrixByteSize(0, 5, &bytes));
    // With no rows the size still covers one row pointer, so it does not drop to zero.
    EXPECT_EQ(bytes, sizeof(double*));
    // (2^31 - 1)^2 elements of 8 bytes exceed even a 64-bit size.
    EXPECT_FALSE(matrixByteSize(INT32_MAX, INT32_MAX, &bytes));
    const long blocksBefore = standin::liveBlocks();
    // The elements alone would need about 3.7e19 bytes, while a 64-bit size ends near 1.8e19. A
    // wrapped size could pass for a small request, so null is expected here, as it is for a
    // negative count.
    EXPECT_EQ(newZeroMatrix(INT32_MAX, INT32_MAX), nullptr);
    EXPECT_EQ(newZeroMatrix(-1, 3), nullptr);
    EXPECT_EQ(standin::liveBlocks(), blocksBefore);
}

}  // namespace
