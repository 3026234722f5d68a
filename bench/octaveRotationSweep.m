function [Q, costs] = octaveRotationSweep(W, S, Q0)
% [Q, costs] = octaveRotationSweep(W, S, Q0): the rotation sweep written in
% plain Octave/MATLAB loops, the code a user would write without the module.
%
% It runs the same algorithm as rotationSweep, step for step: per-frame
% moments, a first descent of every frame from its own start, then five
% cycles of a forward and a backward pass that restart each frame from its
% neighbour's current quaternion.  Each descent is steepest descent with a
% step that starts at 1.0 and halves after every rejected trial.
%
% W is 2 x P x F, S is 3 x P x F, Q0 is 4 x F; Q is 4 x F and costs 1 x F.
% compareWithOctave times it against rotationSweep on the same data.

  P = size(W, 2);
  F = size(W, 3);
  imageEnergy = zeros(1, F);
  shapeScatter = zeros(9, F);
  crossScatter = zeros(6, F);
  for f = 1:F
    Wf = reshape(W(:, :, f), 2, P);
    Sf = reshape(S(:, (f - 1) * P + (1:P)), 3, P);
    imageEnergy(f) = sum(Wf(:) .^ 2);
    shapeScatter(:, f) = reshape(Sf * Sf', 9, 1);
    crossScatter(:, f) = reshape(Wf * Sf', 6, 1);
  end

  Q = reshape(Q0(1:4 * F), 4, F);
  costs = -ones(1, F);
  for i = 1:F
    [Q, costs] = descend(Q, costs, i, i, imageEnergy(i), shapeScatter(:, i), crossScatter(:, i));
  end
  if F > 1
    for cycle = 1:5
      for i = 2:F
        [Q, costs] = descend(Q, costs, i, i - 1, imageEnergy(i), shapeScatter(:, i), crossScatter(:, i));
      end
      for i = F - 1:-1:1
        [Q, costs] = descend(Q, costs, i, i + 1, imageEnergy(i), shapeScatter(:, i), crossScatter(:, i));
      end
    end
  end
end

function [Q, costs] = descend(Q, costs, i, start, energy, sS, cS)
% One descent of frame i from the quaternion of frame `start`; the cost entry
% only moves down (or away from the negative "no cost yet" mark).
  q = Q(:, start);
  step = 1.0;
  d = 0;
  for iteration = 1:40
    [c, g] = costAndGradient(q, energy, sS, cS);
    d = c;
    if g' * g < 1e-8 * 1e-8 || c < 1e-8
      break;
    end
    cOld = c;
    accepted = false;
    for trial = 1:20
      t = q - step * g;
      t = t / sqrt(t' * t);
      cTrial = cost(t, energy, sS, cS);
      if cTrial < c
        q = t;
        d = cTrial;
        accepted = true;
        break;
      end
      step = step * 0.5;
    end
    if ~accepted
      d = c;
    end
    if 0.001 * cOld > cOld - d
      break;
    end
  end
  Q(:, i) = q;
  if d < costs(i) || costs(i) < 0
    costs(i) = d;
  end
end

function [R, N, n] = projectedRows(q)
% First two rotation rows of q/|q|, stored column-major as a 2 x 3 matrix.
  n = q(1)^2 + q(2)^2 + q(3)^2 + q(4)^2;
  N = [q(1)^2 + q(2)^2 - q(3)^2 - q(4)^2, 2 * (q(2) * q(3) - q(1) * q(4)), 2 * (q(2) * q(4) + q(1) * q(3));
       2 * (q(2) * q(3) + q(1) * q(4)), q(1)^2 - q(2)^2 + q(3)^2 - q(4)^2, 2 * (q(3) * q(4) - q(1) * q(2))];
  R = N / n;
end

function c = cost(q, energy, sS, cS)
% ||W - Pi(q) S||^2 written through the frame's moments.
  R = projectedRows(q);
  G = R' * R;
  c = G(:)' * sS + (energy - 2 * (R(:)' * cS));
end

function [c, g] = costAndGradient(q, energy, sS, cS)
% The cost and its gradient in the four (unnormalised) quaternion components.
  [R, N, n] = projectedRows(q);
  G = R' * R;
  c = G(:)' * sS + (energy - 2 * (R(:)' * cS));
  % Partial derivatives of the numerators, one 2 x 3 matrix per component.
  dN = zeros(2, 3, 4);
  dN(:, :, 1) = 2 * [q(1), -q(4), q(3); q(4), q(1), -q(2)];
  dN(:, :, 2) = 2 * [q(2), q(3), q(4); q(3), -q(2), -q(1)];
  dN(:, :, 3) = 2 * [-q(3), q(2), q(1); q(2), q(3), q(4)];
  dN(:, :, 4) = 2 * [-q(4), -q(1), q(2); q(1), -q(4), q(3)];
  g = zeros(4, 1);
  for k = 1:4
    J = (dN(:, :, k) - 2 * q(k) * R) / n;
    H = R' * J;
    g(k) = 2 * (sS' * H(:)) - 2 * (J(:)' * cS);
  end
end
