/*
 * Minimises a caller's function with a dense inverse-Hessian estimate, working entirely in the
 * caller's x and scratch through Eigen maps. Each pass forms a direction from H and the gradient
 * g, halves the step until the value falls enough, moves x, and then corrects H from the changes s
 * in x and y in the gradient. The scratch must hold the count given by bfgsScratchValues: H first,
 * then seven vectors of length n.
 */
#include "reconstructShape/core/start/start.h"

#include <Eigen/Dense>

#include "host/sizeArithmetic.h"

bool bfgsScratchValues(int32_t n, size_t* values)
{
    size_t square = 0;
    if (!sizeProduct(size_t(n), size_t(n), &square)) return false;
    // For n = 30 this is 900 + 210 = 1110 values.
    return !__builtin_add_overflow(square, 7 * size_t(n), values);
}

void minimizeBfgs(BfgsObjective objective, void* context, int32_t n, int32_t maxIterations, double tolerance,
                  double* x, double* value, int32_t* iterations, double* scratch)
{
    using Vector = Eigen::Map<Eigen::VectorXd>;
    const Eigen::Index size = n;
    const size_t length = size_t(n);
    Eigen::Map<Eigen::MatrixXd> H(scratch, size, size);
    double* vectors = scratch + length * length;
    Vector g(vectors, size), direction(vectors + length, size), trial(vectors + 2 * length, size),
        trialGradient(vectors + 3 * length, size), s(vectors + 4 * length, size), y(vectors + 5 * length, size),
        h(vectors + 6 * length, size);
    Vector current(x, size);

    double currentValue = objective(context, x, g.data());
    H.setIdentity();
    int32_t steps = 0;
    while (steps < maxIterations) {
        // Counted before the search, so a pass that ends without an accepted step is included in
        // *iterations.
        ++steps;
        direction.noalias() = -(H * g);
        double slope = g.dot(direction);
        if (!(slope < 0)) {  // not a descent direction: restart
            H.setIdentity();
            direction = -g;
            slope = -g.dot(g);
        }
        if (!(slope < 0)) break;  // zero (or non-finite) gradient
        double step = 1;
        bool accepted = false;
        double trialValue = 0;
        // Halving from 1 allows at most 40 trials, the last at 2^-39, about 1.8e-12. A NaN trial
        // value fails the test below and is halved away like one that is too high.
        while (step > 1e-12) {
            trial = current + step * direction;
            trialValue = objective(context, trial.data(), trialGradient.data());
            if (trialValue <= currentValue + 1e-4 * step * slope) {
                accepted = true;
                break;
            }
            step = step / 2;
        }
        if (!accepted) break;
        // s and y need the old point and gradient, so both are formed before current and g are
        // overwritten.
        s = trial - current;
        y = trialGradient - g;
        const double decrease = currentValue - trialValue;
        current = trial;
        currentValue = trialValue;
        g = trialGradient;
        const double curvature = y.dot(s);
        // The update keeps H positive definite only for positive curvature; a step that fails this
        // test still moves x but leaves H as it was.
        if (curvature > 1e-12 * y.norm() * s.norm()) {
            if (steps == 1) H = Eigen::MatrixXd::Identity(size, size) * (curvature / y.dot(y));  // scale the first estimate
            const double rho = 1 / curvature;
            // V H V' = H - rho (h s' + s h') + rho^2 (y'h) s s' with h = H y.
            h.noalias() = H * y;
            // The added rho brings in the separate rho s s' term, so one coefficient covers both
            // multiples of s s'.
            const double outer = rho * rho * y.dot(h) + rho;
            for (Eigen::Index j = 0; j < size; ++j)
                for (Eigen::Index i = 0; i < size; ++i)
                    H(i, j) = H(i, j) - rho * (h(i) * s(j) + s(i) * h(j)) + outer * (s(i) * s(j));
        }
        if (decrease <= tolerance * std::abs(currentValue) || currentValue <= 0) break;
    }
    *value = currentValue;
    *iterations = steps;
}
