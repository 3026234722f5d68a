/*
 * Runs the BFGS minimiser on the corrective cost from several random triples and turns the best
 * triple into camera rows. startMotion supplies the motion factor and its rank n, and all normals
 * are drawn once before the loop. CostContext carries the motion and the cost's scratch through
 * the minimiser's untyped context pointer. The starts share both scratch buffers and so must run
 * one after another.
 */
#include "reconstructShape/core/start/start.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"
#include "reconstructShape/core/rotations/rotations.h"
#include "reconstructShape/core/numerics/numerics.h"

namespace {

// Borrows its pointers: the vectors in nonrigidStart own the memory and outlive each minimizeBfgs
// call.
struct CostContext {
    const double* motion;
    int32_t F;
    int32_t n;
    double* scratch;
};

// Gives correctiveCost the signature of BfgsObjective; context must point to a CostContext.
double costOfTriple(void* context, const double* g, double* gradient)
{
    const CostContext* c = static_cast<const CostContext*>(context);
    return correctiveCost(c->motion, c->F, c->n, g, gradient, c->scratch);
}

}  // namespace

bool nonrigidStart(const double* tracks, int32_t P, int32_t F, int32_t shapes, int32_t starts, double seed,
                   double* rows, double* value)
{
    const size_t rowValues = 6 * size_t(F);
    try {
        std::vector<double> motionValues;
        int32_t n = 0;
        if (!startMotion(tracks, P, F, shapes, &n, &motionValues)) return false;
        const size_t tripleValues = 3 * size_t(n);
        size_t normalCount = 0, bfgsValues = 0;
        // A negative number of starts counts as zero here, which leads to the NaN rows below
        // rather than to a huge size.
        if (!sizeProduct(tripleValues, size_t(std::max(starts, 0)), &normalCount) ||
            !bfgsScratchValues(3 * n, &bfgsValues))
            return false;
        std::vector<double> normals(normalCount);
        std::vector<double> g(tripleValues), best(tripleValues);
        std::vector<double> bfgsScratch(bfgsValues);
        std::vector<double> costScratch(correctiveCostScratchValues(F));
        standardNormals(normalCount, seed, normals.data());

        CostContext context{motionValues.data(), F, n, costScratch.data()};
        double lowest = std::numeric_limits<double>::infinity();
        bool found = false;
        for (int32_t s = 0; s < starts; ++s) {
            // Each start takes its own block of normals: with n = 9 a block is 27 values, and
            // start 2 reads values 54 to 80.
            std::copy(normals.begin() + std::ptrdiff_t(tripleValues * size_t(s)),
                      normals.begin() + std::ptrdiff_t(tripleValues * (size_t(s) + 1)), g.begin());
            double v = 0;
            int32_t iterations = 0;
            minimizeBfgs(costOfTriple, &context, 3 * n, 400, 1e-9, g.data(), &v, &iterations, bfgsScratch.data());
            // A NaN cost fails this comparison, so such a start never replaces a finite one.
            if (v < lowest) {
                lowest = v;
                best = g;
                found = true;
            }
        }
        *value = lowest;
        // Also reached when every start ended in NaN. The return is still true, since false is
        // kept for sizes or memory; callers recognise this case by the infinite value.
        if (!found) {
            std::fill(rows, rows + rowValues, std::numeric_limits<double>::quiet_NaN());
            return true;
        }
        tripleRows(motionValues.data(), F, n, best.data(), rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The product is written straight into rows and made orthonormal there, so rows must not overlap
// motion or g.
void tripleRows(const double* motion, int32_t F, int32_t n, const double* g, double* rows)
{
    Eigen::Map<Eigen::MatrixXd> out(rows, 2 * Eigen::Index(F), 3);
    out.noalias() = Eigen::Map<const Eigen::MatrixXd>(motion, 2 * Eigen::Index(F), n) *
                    Eigen::Map<const Eigen::MatrixXd>(g, n, 3);
    orthonormalRows(rows, F, rows);
}
