#include "posterior/chainSmoother.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <limits>

#include "host/sizeArithmetic.h"
#include "posterior/forwardSubstitution.h"

namespace {

using Matrix = Eigen::Map<Eigen::MatrixXd>;
using ConstMatrix = Eigen::Map<const Eigen::MatrixXd>;
using Vector = Eigen::Map<Eigen::VectorXd>;
using ConstVector = Eigen::Map<const Eigen::VectorXd>;
using Factor = Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Lower>;

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// a <- its lower Cholesky factor, in place; false when a is not positive
// definite (NaN entries are not caught here: they run through as NaN).
bool factorInPlace(Matrix& a)
{
    Eigen::Ref<Eigen::MatrixXd> view(a);
    Factor factor(view);
    a.triangularView<Eigen::StrictlyUpper>().setZero();
    return factor.info() == Eigen::Success;
}

// Each column x of b <- inv(L) x, L lower; column by column, so that
// Eigen's vector solve works on b's own memory. Up to its panel width the
// plain loops of forwardSubstitutionColumns do the same in Eigen's order,
// every column's, without its per-call overhead, which dominates at these
// sizes.
void solveLower(const Matrix& lower, Matrix& b)
{
    if (lower.rows() <= forwardSubstitutionLimit) {
        forwardSubstitutionColumns(lower.data(), static_cast<int32_t>(lower.rows()), b.data(),
                                   static_cast<int32_t>(b.cols()));
        return;
    }
    for (Eigen::Index j = 0; j < b.cols(); ++j) lower.triangularView<Eigen::Lower>().solveInPlace(b.col(j));
}

// Each column x of b <- inv(L') x.
void solveUpper(const Matrix& lower, Matrix& b)
{
    for (Eigen::Index j = 0; j < b.cols(); ++j)
        lower.transpose().triangularView<Eigen::Upper>().solveInPlace(b.col(j));
}

// a <- (a + a') / 2, exactly symmetric.
void symmetrise(Matrix& a)
{
    for (Eigen::Index j = 0; j < a.cols(); ++j)
        for (Eigen::Index i = j + 1; i < a.rows(); ++i) a(i, j) = a(j, i) = 0.5 * (a(i, j) + a(j, i));
}

}  // namespace

bool chainScratchValues(int32_t K, size_t* values)
{
    size_t square = 0;
    if (!sizeProduct(size_t(K), size_t(K), &square) || !sizeProduct(square, 4, &square)) return false;
    return !__builtin_add_overflow(square, 2 * size_t(K), values);
}

void predictFrame(const double* mean, const double* covariance, double a, int32_t K, double* predictedMean,
                  double* predictedCovariance)
{
    const Eigen::Index n = K;
    Vector predictedM(predictedMean, n);
    Matrix predictedP(predictedCovariance, n, n);
    if (a == 0.0) {
        // The prior itself: no product with a = 0 may carry NaN from the frame before.
        predictedM.setZero();
        predictedP.setIdentity();
        return;
    }
    predictedM = a * ConstVector(mean, n);
    predictedP = (a * a) * ConstMatrix(covariance, n, n);
    predictedP.diagonal().array() += 1.0 - a * a;
}

void updateFrame(const double* predictedMean, const double* predictedCovariance, const double* precision,
                 const double* information, int32_t K, double* mean, double* covariance, double* scratch,
                 double* logDeterminant, double* shiftSquare)
{
    const Eigen::Index n = K;
    const size_t square = size_t(K) * size_t(K);
    Vector m(mean, n);
    Matrix P(covariance, n, n);
    if (!precision) {
        m = ConstVector(predictedMean, n);
        P = ConstMatrix(predictedCovariance, n, n);
        if (logDeterminant) *logDeterminant = 0.0;
        if (shiftSquare) *shiftSquare = 0.0;
        return;
    }
    Matrix lower(scratch, n, n);               // L, P- = L L'
    Matrix system(scratch + square, n, n);     // B = I + L'JL, then its factor U
    Matrix product(scratch + 2 * square, n, n);  // J L, then X = inv(U) L'
    Vector g(scratch + 4 * square, n);         // inv(L) m- + L'h, then inv(U) of it

    lower = ConstMatrix(predictedCovariance, n, n);
    const bool predictedDefinite = factorInPlace(lower);
    product = ConstMatrix(precision, n, n).lazyProduct(lower);
    system = lower.transpose().lazyProduct(product);
    system.diagonal().array() += 1.0;
    const bool systemDefinite = factorInPlace(system);
    if (!predictedDefinite || !systemDefinite) {
        m.setConstant(notANumber);
        P.setConstant(notANumber);
        if (logDeterminant) *logDeterminant = notANumber;
        if (shiftSquare) *shiftSquare = notANumber;
        return;
    }

    // X = inv(U) L', so that inv(inv(P-) + J) = L inv(U U') L' = X'X.
    product = lower.transpose();
    solveLower(system, product);
    P = product.transpose().lazyProduct(product);
    symmetrise(P);

    // mean = L inv(B) (inv(L) m- + L'h) = X' inv(U) (inv(L) m- + L'h).
    Matrix gColumn(g.data(), n, 1);
    gColumn = ConstVector(predictedMean, n);
    solveLower(lower, gColumn);
    g += lower.transpose().lazyProduct(ConstVector(information, n));
    solveLower(system, gColumn);
    m = product.transpose().lazyProduct(g);

    // The pieces of the frame's log-likelihood, after every output is formed:
    // log det B from U's pivots, and inv(L)(mean - m-) in g, free now.
    if (logDeterminant) *logDeterminant = 2.0 * system.diagonal().array().log().sum();
    if (shiftSquare) {
        g = m - ConstVector(predictedMean, n);
        solveLower(lower, gColumn);
        *shiftSquare = g.squaredNorm();
    }
}

void smoothFrame(double* mean, double* covariance, const double* predictedNextMean,
                 const double* predictedNextCovariance, const double* nextMean, const double* nextCovariance,
                 double a, int32_t K, double* crossCovariance, double* scratch)
{
    const Eigen::Index n = K;
    const size_t square = size_t(K) * size_t(K);
    Vector m(mean, n);
    Matrix P(covariance, n, n);
    Matrix cross(crossCovariance, n, n);
    if (a == 0.0) {
        cross.setZero();
        return;
    }
    Matrix lower(scratch, n, n);                 // the factor of P-_next
    Matrix gainT(scratch + square, n, n);        // C' = inv(P-_next) a P
    Matrix difference(scratch + 2 * square, n, n);  // Sigma_next - P-_next
    Matrix product(scratch + 3 * square, n, n);  // (Sigma_next - P-_next) C'
    Vector d(scratch + 4 * square, n);           // mu_next - m-_next

    const ConstMatrix nextSigma(nextCovariance, n, n);
    const ConstMatrix nextPredicted(predictedNextCovariance, n, n);
    lower = nextPredicted;
    if (!factorInPlace(lower)) {
        m.setConstant(notANumber);
        P.setConstant(notANumber);
        cross.setConstant(notANumber);
        return;
    }
    gainT = a * P;
    solveLower(lower, gainT);
    solveUpper(lower, gainT);

    d = ConstVector(nextMean, n) - ConstVector(predictedNextMean, n);
    m += gainT.transpose().lazyProduct(d);

    difference = nextSigma - nextPredicted;
    product = difference.lazyProduct(gainT);
    P += gainT.transpose().lazyProduct(product);
    symmetrise(P);

    cross = nextSigma.lazyProduct(gainT);
}
