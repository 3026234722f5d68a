function [shapes, quaternions, info] = trajectorySpacePeer(W, K)
%TRAJECTORYSPACEPEER  Non-rigid shapes from 2-D tracks in a DCT trajectory basis.
%   [SHAPES, QUATERNIONS, INFO] = TRAJECTORYSPACEPEER(W, K) reconstructs the
%   3-D shape of every frame and the orthographic cameras from complete 2-D
%   tracks with the trajectory-space method of Akhter, Sheikh, Khan and
%   Kanade ("Nonrigid structure from motion in trajectory space", NIPS
%   2008): every point's 3-D trajectory is a combination of the first K
%   basis vectors of the orthonormal DCT-II over the frames. The benchmark
%   runs it beside reconstructShape as a peer (reconstructionBench).
%
%   Inputs:
%     W   2 x P x F image points, W(:, p, f) = point p in frame f; or
%         2F x P with frame f in rows 2f-1 and 2f. Every entry must be
%         finite: this method does not handle missing points (NaN).
%     K   number of DCT coefficients per coordinate of a trajectory, a
%         positive integer with 3K <= min(2F, P - 1) (the rank of the
%         centred tracks' factorization).
%
%   Outputs:
%     SHAPES       3 x P x F, frame f's shape in W's units, centred on its
%                  points' mean (like any orthographic reconstruction,
%                  defined up to one rotation of the whole sequence and a
%                  mirror image)
%     QUATERNIONS  4 x F camera rotations, scalar part first (Hamilton
%                  convention), unit length, scalar part >= 0: rows 1 and 2
%                  of frame f's rotation matrix are its camera rows, row 3
%                  their cross product, as reconstructShape's
%                  INFO.quaternions
%     INFO         struct with fields
%       theta          F x K DCT-II basis, column k the k-th basis vector
%       coefficients   3K x P trajectory coefficients A, rows 3k-2..3k those
%                      of basis vector k: frame f's shape is
%                      kron(theta(f, :), eye(3)) * A
%       cameraRows     2 x 3 x F orthonormal camera rows R_f
%       corrective     3K x 3 matrix Q (factor of the tracks times Q gives
%                      every frame's camera rows, up to rounding)
%       translations   2 x F image translation of every frame (row means)
%       singularValues the centred tracks' singular values
%       orthonormalityCost  sum over frames of the squared violations of
%                      the orthonormality of the rows of the factor times Q
%       iterations     Levenberg-Marquardt iterations for Q
%       converged      true when the iteration reached its stop rule (cost
%                      change below 1e-14 relative, or cost at rounding)
%                      rather than its iteration limit
%       rms            RMS reprojection error of the result, in W's units
%
%   Method: W is centred (each row's mean, the frame's translation,
%   removed) and factorized by a rank-3K truncated SVD, W = Lhat * Ahat with
%   Lhat = U * S^(1/2). The 3K x 3 matrix Q for which every frame's two rows
%   of Lhat * Q are orthonormal is the least-squares solution of those
%   conditions (row1*row1' = 1, row2*row2' = 1, row1*row2' = 0 per frame),
%   by Levenberg-Marquardt from Q = c [eye(3); zeros(3K - 3, 3)] (the
%   columns of the first DCT coefficient, where the model Lambda = R *
%   kron(Theta, eye(3)) keeps the camera rows times a constant; c scales
%   the start's rows to unit mean length). Each frame's camera rows R_f are
%   the orthonormal pair nearest to its rows of Lhat * Q (SVD); then Lambda
%   has rows R_f * kron(theta(f, :), eye(3)), the coefficients are the least
%   squares A = Lambda \ W, and frame f's shape is kron(theta(f, :),
%   eye(3)) * A.
%
%   Example:
%     data = load(fullfile(fileparts(which('trajectorySpacePeer')), '..', 'data', 'pickup.mat'));
%     [shapes, quaternions] = trajectorySpacePeer(data.W, 12);
%     e3D = reconstructionError(shapes, data.S)
%
%   See also reconstructShape, reconstructionError, reconstructionBench.

  if nargin ~= 2
    error('trajectorySpacePeer:invalidInput', 'Use trajectorySpacePeer(W, K).');
  end
  if ~isnumeric(W) || ~isreal(W) || isempty(W)
    error('trajectorySpacePeer:invalidInput', 'W must be a real, non-empty numeric array.');
  end
  W = double(W);
  if ndims(W) == 3 && size(W, 1) == 2
    P = size(W, 2);
    F = size(W, 3);
    W = reshape(permute(W, [1, 3, 2]), 2 * F, P);
  elseif ismatrix(W) && mod(size(W, 1), 2) == 0
    F = size(W, 1) / 2;
    P = size(W, 2);
  else
    error('trajectorySpacePeer:invalidInput', 'W must be 2 x P x F or 2F x P.');
  end
  if any(isnan(W(:)))
    error('trajectorySpacePeer:missing', ...
          'W has %d missing (NaN) entries; this method needs complete tracks.', sum(isnan(W(:))));
  end
  if ~all(isfinite(W(:)))
    error('trajectorySpacePeer:invalidInput', 'W must be finite.');
  end
  if ~isnumeric(K) || ~isscalar(K) || ~isreal(K) || K ~= round(K) || K < 1
    error('trajectorySpacePeer:invalidInput', 'K must be a positive integer.');
  end
  r = 3 * K;
  if r > min(2 * F, P - 1)
    error('trajectorySpacePeer:invalidInput', ...
          '3K = %d exceeds min(2F, P - 1) = %d, the rank of the centred tracks.', r, min(2 * F, P - 1));
  end

  % 1. Centre every row: the orthographic translation of each frame.
  translations = mean(W, 2);
  W = bsxfun(@minus, W, translations);

  % 2. Rank-3K factorization.
  [U, S, ~] = svd(W, 'econ');
  s = diag(S);
  Lhat = bsxfun(@times, U(:, 1:r), sqrt(s(1:r))');
  L1 = Lhat(1:2:end, :);
  L2 = Lhat(2:2:end, :);

  % 3. The corrective Q, from the first DCT coefficient's columns scaled so
  % that the start's rows have unit mean squared length.
  Q = [eye(3); zeros(r - 3, 3)];
  Q = Q * sqrt(2 * F / max(sum(sum(Lhat(:, 1:3) .^ 2)), realmin));
  [Q, cost, iterations, converged] = fitCorrective(L1, L2, Q);

  % 4. Every frame's camera rows: the nearest pair of orthonormal rows.
  M1 = L1 * Q;
  M2 = L2 * Q;
  cameraRows = zeros(2, 3, F);
  quaternions = zeros(4, F);
  for f = 1:F
    [u, ~, v] = svd([M1(f, :); M2(f, :)], 'econ');
    rows = u * v';
    cameraRows(:, :, f) = rows;
    quaternions(:, f) = quaternionOf([rows; cross(rows(1, :), rows(2, :))]);
  end

  % 5. Lambda: frame f's rows R_f * kron(theta_f, eye(3)).
  theta = dctBasis(F, K);
  stacked = reshape(permute(cameraRows, [1, 3, 2]), 2 * F, 3);   % rows 2f-1, 2f: R_f
  Lambda = zeros(2 * F, r);
  for k = 1:K
    Lambda(:, 3 * k - 2:3 * k) = bsxfun(@times, stacked, kron(theta(:, k), [1; 1]));
  end

  % 6. Trajectory coefficients, 7. shapes.
  A = Lambda \ W;
  X = kron(theta, eye(3)) * A;                                     % 3F x P
  shapes = permute(reshape(X, 3, F, P), [1, 3, 2]);

  if nargout > 2
    info = struct('theta', theta, 'coefficients', A, 'cameraRows', cameraRows, 'corrective', Q, ...
                  'translations', reshape(translations, 2, F), 'singularValues', s, ...
                  'orthonormalityCost', cost, 'iterations', iterations, 'converged', converged, ...
                  'rms', sqrt(mean(mean((Lambda * A - W) .^ 2))));
  end
end

function [Q, cost, iterations, converged] = fitCorrective(L1, L2, Q)
% Levenberg-Marquardt on the 3F orthonormality residuals of the rows
% L1 * Q and L2 * Q over the 9K entries of Q (column by column). Q is
% determined up to an orthogonal 3 x 3 factor on the right; the damping
% keeps the steps finite along those directions.
  maxIterations = 500;
  [res, J] = orthonormality(L1, L2, Q);
  cost = res' * res;
  n = numel(Q);
  scale = max(max(sum(J .^ 2, 1)), realmin);
  mu = 1e-3 * scale;
  converged = false;
  iterations = 0;
  while iterations < maxIterations
    iterations = iterations + 1;
    % The damped Gauss-Newton step as a least-squares problem (QR), not
    % through the normal equations J'J: the cost is very flat along
    % Q's slowly varying rotations (their residuals are of high order),
    % and J'J would square that conditioning past double precision.
    step = -[J; sqrt(mu) * eye(n)] \ [res; zeros(n, 1)];
    trial = Q + reshape(step, size(Q));
    [trialRes, trialJ] = orthonormality(L1, L2, trial);
    trialCost = trialRes' * trialRes;
    if trialCost < cost
      decrease = cost - trialCost;
      Q = trial;
      res = trialRes;
      J = trialJ;
      previous = cost;
      cost = trialCost;
      mu = max(mu / 3, eps * scale);
      if decrease <= 1e-14 * previous || cost <= 1e-30 * numel(res)
        converged = true;
        break;
      end
    else
      mu = mu * 4;
      if mu > 1e16 * scale
        converged = true;             % no step lowers the cost: a minimum to rounding
        break;
      end
    end
  end
end

function [res, J] = orthonormality(L1, L2, Q)
% Residuals [|a_f|^2 - 1; |b_f|^2 - 1; a_f . b_f] of every frame's rows
% a_f = L1(f, :) * Q and b_f = L2(f, :) * Q, and their Jacobian with
% respect to Q(:): d(a . c) / dQ(i, j) = L1(f, i) c(j) + ...
  a = L1 * Q;
  b = L2 * Q;
  res = [sum(a .^ 2, 2) - 1; sum(b .^ 2, 2) - 1; sum(a .* b, 2)];
  J = [2 * rowKron(L1, a); 2 * rowKron(L2, b); rowKron(L1, b) + rowKron(L2, a)];
end

function K = rowKron(L, c)
% Row f of K is kron(c(f, :), L(f, :)): the derivative of L(f, :) * Q * x'
% with respect to Q(:) for x = c(f, :).
  [F, n] = size(L);
  K = reshape(bsxfun(@times, L, permute(c, [1, 3, 2])), F, n * size(c, 2));
end

function theta = dctBasis(F, K)
% The first K vectors of the orthonormal DCT-II over F frames, as columns:
% theta(f, k) = sqrt((2 - [k == 1]) / F) * cos(pi * (2f - 1) * (k - 1) / (2F)).
  f = (1:F)';
  theta = cos(pi * (2 * f - 1) * (0:K - 1) / (2 * F));
  theta = bsxfun(@times, theta, [sqrt(1 / F), sqrt(2 / F) * ones(1, K - 1)]);
end

function q = quaternionOf(R)
% The unit quaternion (scalar part first, Hamilton convention, scalar part
% >= 0) of the rotation R, from the largest of its four forms.
  c = [1 + trace(R), 1 + R(1, 1) - R(2, 2) - R(3, 3), 1 - R(1, 1) + R(2, 2) - R(3, 3), ...
       1 - R(1, 1) - R(2, 2) + R(3, 3)];
  [~, i] = max(c);
  s = 2 * sqrt(c(i));
  switch i
    case 1
      q = [s / 4; (R(3, 2) - R(2, 3)) / s; (R(1, 3) - R(3, 1)) / s; (R(2, 1) - R(1, 2)) / s];
    case 2
      q = [(R(3, 2) - R(2, 3)) / s; s / 4; (R(1, 2) + R(2, 1)) / s; (R(1, 3) + R(3, 1)) / s];
    case 3
      q = [(R(1, 3) - R(3, 1)) / s; (R(1, 2) + R(2, 1)) / s; s / 4; (R(2, 3) + R(3, 2)) / s];
    otherwise
      q = [(R(2, 1) - R(1, 2)) / s; (R(1, 3) + R(3, 1)) / s; (R(2, 3) + R(3, 2)) / s; s / 4];
  end
  if q(1) < 0
    q = -q;
  end
  q = q / norm(q);
end
