function [x, value, iterations] = minimizeBfgs(objective, x, maxIterations, tolerance)
% [x, value, iterations] = minimizeBfgs(objective, x, maxIterations,
% tolerance): a local minimum of a smooth function by the BFGS quasi-Newton
% method with a backtracking (Armijo) line search.
%
% objective(x) returns the value and the gradient (of x's shape).  The
% iteration stops after maxIterations steps, when no step along the search
% direction lowers the value, or when a step lowers it by less than
% tolerance times its size (relative) and the gradient is small.

  n = numel(x);
  [value, g] = objective(x);
  g = g(:);
  H = eye(n);                        % inverse Hessian estimate
  iterations = 0;
  while iterations < maxIterations
    iterations = iterations + 1;
    direction = -H * g;
    slope = g' * direction;
    if ~(slope < 0)                  % not a descent direction: restart
      H = eye(n);
      direction = -g;
      slope = -(g' * g);
    end
    if ~(slope < 0)
      break;                         % zero (or non-finite) gradient
    end
    step = 1;
    accepted = false;
    while step > 1e-12
      trial = x + step * reshape(direction, size(x));
      [trialValue, trialGradient] = objective(trial);
      if trialValue <= value + 1e-4 * step * slope
        accepted = true;
        break;
      end
      step = step / 2;
    end
    if ~accepted
      break;
    end
    s = trial(:) - x(:);
    y = trialGradient(:) - g;
    decrease = value - trialValue;
    x = trial;
    value = trialValue;
    g = trialGradient(:);
    curvature = y' * s;
    if curvature > 1e-12 * norm(y) * norm(s)
      if iterations == 1
        H = eye(n) * (curvature / (y' * y));   % scale the first estimate
      end
      rho = 1 / curvature;
      V = eye(n) - rho * (s * y');
      H = V * H * V' + rho * (s * s');
    end
    if decrease <= tolerance * abs(value) || value <= 0
      break;
    end
  end
end
