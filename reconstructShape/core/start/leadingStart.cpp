#include "reconstructShape/core/start/start.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <Eigen/Dense>

#include "reconstructShape/core/rotations/rotations.h"

namespace {

// Levenberg-Marquardt on unitRowsResiduals over g (n x 3, in place). Each
// damped Gauss-Newton step is the least-squares solution of [J; sqrt(mu) I]
// step = -[r; 0] by QR rather than through J'J: the cost is very flat along
// the slow turns of the frames that the modes' triples allow (their
// residuals are of high order), and J'J would square that conditioning.
// The damping falls by 3 after a step that lowers the cost and grows by 4
// after one that does not; the iteration ends after 500 steps, when a step
// lowers the cost by at most 1e-14 of it or the cost reaches rounding, or
// when the damping has grown beyond any step.
void fitUnitRows(const double* motion, int32_t F, int32_t n, double* g)
{
    const Eigen::Index count = 3 * static_cast<Eigen::Index>(n);
    const Eigen::Index rows = 3 * static_cast<Eigen::Index>(F);
    // Sized once: the QR below factors in place and applies Q' with its own
    // workspace, and an accepted step swaps the trial's arrays in, so the
    // steps allocate nothing.
    Eigen::VectorXd residuals(rows), trialResiduals(rows), trial(count);
    Eigen::MatrixXd jacobian(rows, count), trialJacobian(rows, count);
    Eigen::Map<Eigen::VectorXd> x(g, count);
    double cost = unitRowsResiduals(motion, F, n, g, residuals.data(), jacobian.data());
    const double scale = std::max(jacobian.colwise().squaredNorm().maxCoeff(), std::numeric_limits<double>::min());
    double mu = 1e-3 * scale;
    const double epsilon = std::numeric_limits<double>::epsilon();
    Eigen::MatrixXd damped(rows + count, count);
    Eigen::VectorXd right(rows + count);
    Eigen::VectorXd workspace(1);
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(rows + count, count);
    for (int32_t iteration = 0; iteration < 500; ++iteration) {
        damped.topRows(rows) = jacobian;
        damped.bottomRows(count).setZero();
        damped.bottomRows(count).diagonal().setConstant(std::sqrt(mu));
        right.head(rows) = -residuals;
        right.tail(count).setZero();
        qr.compute(damped);
        qr.householderQ().adjoint().applyThisOnTheLeft(right, workspace);
        qr.matrixQR().topLeftCorner(count, count).triangularView<Eigen::Upper>().solveInPlace(right.head(count));
        trial = x + right.head(count);
        const double trialCost = unitRowsResiduals(motion, F, n, trial.data(), trialResiduals.data(), trialJacobian.data());
        if (trialCost < cost) {
            const double decrease = cost - trialCost;
            const double previous = cost;
            x = trial;
            residuals.swap(trialResiduals);
            jacobian.swap(trialJacobian);
            cost = trialCost;
            mu = std::max(mu / 3, epsilon * scale);
            if (decrease <= 1e-14 * previous || cost <= 1e-30 * static_cast<double>(rows)) return;
        } else {
            mu *= 4;
            if (mu > 1e16 * scale) return;
        }
    }
}

}  // namespace

bool leadingStart(const double* tracks, int32_t P, int32_t F, int32_t shapes, double* rows, double* value)
{
    try {
        std::vector<double> motionValues;
        int32_t n = 0;
        if (!startMotion(tracks, P, F, shapes, &n, &motionValues)) return false;
        if (n < 3) {
            // Too few singular values for a triple: no rows.
            std::fill(rows, rows + 6 * size_t(F), std::numeric_limits<double>::quiet_NaN());
            *value = std::numeric_limits<double>::infinity();
            return true;
        }
        const Eigen::Map<const Eigen::MatrixXd> motion(motionValues.data(), 2 * Eigen::Index(F), n);
        std::vector<double> g(3 * size_t(n), 0.0);
        std::vector<double> costScratch(correctiveCostScratchValues(F));

        // From the three leading singular directions, scaled so that the
        // rows they give have unit mean squared length.
        const double leading = motion.leftCols(3).squaredNorm();
        const double scale = leading > 0 ? std::sqrt(2 * static_cast<double>(F) / leading) : 1.0;
        for (int32_t i = 0; i < 3; ++i) g[size_t(i) + size_t(n) * size_t(i)] = scale;
        fitUnitRows(motionValues.data(), F, n, g.data());
        *value = correctiveCost(motionValues.data(), F, n, g.data(), nullptr, costScratch.data());
        tripleRows(motionValues.data(), F, n, g.data(), rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
