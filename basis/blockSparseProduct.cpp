#include "basis/blockSparseProduct.h"

#include <cstddef>
#include <cstring>

namespace {

// Four doubles worked on lane by lane: each lane's product and sum round
// exactly as the scalar ones do (the build never fuses a multiply and an add).
typedef double Lanes __attribute__((vector_size(32)));

// Points per group (12 rows, three Lanes) and groups per chunk of the
// accumulator kept in the first-level cache.
constexpr size_t pointsPerGroup = 4;
constexpr size_t groupsPerChunk = 16;

}  // namespace

// Rows of consecutive points in one block row j use the same three rows of
// T, so the rows of four points are formed together: for each (k, c), lane
// by lane, sum += T(3j + r, 3k + c) * v[k*B + 3p + c]. Every row's sum keeps
// its own order (k ascending, then c), so the result does not depend on how
// the points are grouped.
__attribute__((target_clones("avx2", "default")))
void multiplyBlockSparse(int32_t n, int32_t modeCount, RowMatrix blockMatrix, const double* v, double* out)
{
    if (n <= 0) return;
    const size_t weights = static_cast<size_t>(modeCount) + 1;
    const size_t B = static_cast<size_t>(n) / weights;
    const size_t P = B / 3;
    const size_t groupedPoints = P - P % pointsPerGroup;
    Lanes acc[3 * groupsPerChunk];

    for (size_t j = 0; j < weights; ++j) {
        const double* t0 = blockMatrix[3 * j];
        const double* t1 = blockMatrix[3 * j + 1];
        const double* t2 = blockMatrix[3 * j + 2];
        double* o = out + j * B;

        for (size_t p0 = 0; p0 < groupedPoints; p0 += pointsPerGroup * groupsPerChunk) {
            size_t groups = (groupedPoints - p0) / pointsPerGroup;
            if (groups > groupsPerChunk) groups = groupsPerChunk;
            const Lanes zero = {0.0, 0.0, 0.0, 0.0};
            for (size_t g = 0; g < 3 * groups; ++g) acc[g] = zero;
            for (size_t k = 0; k < weights; ++k) {
                for (size_t c = 0; c < 3; ++c) {
                    const size_t col = 3 * k + c;
                    const double x0 = t0[col], x1 = t1[col], x2 = t2[col];
                    // Rows 3p + r of four points: r runs 0,1,2,0 | 1,2,0,1 | 2,0,1,2.
                    const Lanes ca = {x0, x1, x2, x0};
                    const Lanes cb = {x1, x2, x0, x1};
                    const Lanes cc = {x2, x0, x1, x2};
                    const double* q = v + k * B + 3 * p0 + c;
                    for (size_t g = 0; g < groups; ++g, q += 3 * pointsPerGroup) {
                        const Lanes va = {q[0], q[0], q[0], q[3]};
                        const Lanes vb = {q[3], q[3], q[6], q[6]};
                        const Lanes vc = {q[6], q[9], q[9], q[9]};
                        acc[3 * g] += ca * va;
                        acc[3 * g + 1] += cb * vb;
                        acc[3 * g + 2] += cc * vc;
                    }
                }
            }
            std::memcpy(o + 3 * p0, acc, 3 * groups * sizeof(Lanes));
        }

        // The remaining points, one row at a time, in the same order.
        for (size_t p = groupedPoints; p < P; ++p) {
            for (size_t r = 0; r < 3; ++r) {
                const double* t = blockMatrix[3 * j + r];
                double sum = 0.0;
                for (size_t k = 0; k < weights; ++k) {
                    const double* vk = v + k * B + 3 * p;
                    for (size_t c = 0; c < 3; ++c) sum += t[3 * k + c] * vk[c];
                }
                o[3 * p + r] = sum;
            }
        }
    }
}
