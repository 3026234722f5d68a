// A local minimum of a smooth function by the BFGS quasi-Newton method.
#pragma once
#include <cstddef>
#include <cstdint>

// The function minimised: returns its value at x (n values) and writes its
// gradient (n values).
using BfgsObjective = double (*)(void* context, const double* x, double* gradient);

// Values of scratch minimizeBfgs needs: n^2 + 7n. False when that does not
// fit in a size_t.
bool bfgsScratchValues(int32_t n, size_t* values);

// x (n values) <- a local minimum reached from x by BFGS with an
// inverse-Hessian estimate H (the identity at first, rescaled by y's/y'y
// after the first accepted step) and a backtracking line search (step 1,
// halved while the value exceeds value + 1e-4 step slope, down to 1e-12).
// A direction that does not descend restarts H at the identity. The
// iteration stops after maxIterations steps, when no step is accepted, when
// the gradient is zero or not finite, or when a step lowers the value by at
// most tolerance |value| (or the value reaches 0). H is updated only when
// y's > 1e-12 |y| |s|, by H <- V H V' + rho s s' (V = I - rho s y',
// rho = 1 / y's), formed as the equal rank-two update of the symmetric H.
// *value <- the value at x; *iterations <- the steps taken.
void minimizeBfgs(BfgsObjective objective, void* context, int32_t n, int32_t maxIterations, double tolerance,
                  double* x, double* value, int32_t* iterations, double* scratch);
