% basisSolve  Solve for the shape basis (mean shape and K deformation modes) of a tracked sequence.
%
%   basisVector = basisSolve(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows)
%
% P points are seen in F frames by orthographic cameras of known rotation.
% The shape of frame f is the mean shape H0 plus K modes weighted by random
% coefficients z = (z_1, ..., z_K) with known mean and second moment.
% basisSolve finds the basis [H0; H1; ...; HK] that minimises the expected
% squared reprojection error over all frames,
%
%   sum_f E || w_f - (I_P kron R_f) * (H0 + z_1 H1 + ... + z_K HK) ||^2
%
% (R_f: the frame's two rotation rows; w_f: its 2P image coordinates), by
% conjugate gradients on the normal equations, which it stores as the one
% 3(K+1) x 3(K+1) block they repeat for every point.
%
% Inputs (real double matrices; a complex one is read by its real part):
%   firstCoords   F x P    first image coordinate u of point p in frame f;
%                          F and P are taken from its size
%   secondCoords  F x P    second image coordinate v
%   coeffMeans    K x F    E[z] of each frame; K is taken from its row count
%   coeffMoments  F*K x K  E[z z'] of each frame: rows (f-1)*K+1 .. f*K hold
%                          frame f's K x K block (used as it stands, not
%                          symmetrised)
%   cameraRows    2F x 3   row f: the first rotation row of frame f;
%                          row F+f: its second rotation row
% Larger inputs are accepted; only the entries named here are read.  With
% K = 0, pass coeffMeans as zeros(0, F) and coeffMoments as zeros(0, 0).
%
% Output:
%   basisVector   n x 1, n = 3*P*(K+1): [H0; H1; ...; HK], 3*P values each,
%                 point-major: coordinate c (1..3) of point p of block k
%                 (k = 0 for the mean shape) is entry k*3*P + 3*(p-1) + c.
%                 reshape(basisVector, 3, P, K+1) gives the blocks as 3 x P
%                 shapes.
%
% The solver starts from a vector whose mean-shape block is random (the C
% library's generator, which the module never seeds) and whose mode blocks
% are zero, so two calls on the same data can differ in the last digits.  It
% stops after 1000 iterations or when the squared residual has fallen by a
% factor 1e-18.  When the final squared residual exceeds 0.01 or is not a
% number, it prints "Large CG error" and returns the result all the same:
% normalise the data to about unit size and check that every mode is seen.
% Coordinates, or camera rows, whose largest magnitude is below 2^-511
% (about 1.5e-154, where their squares leave the range of normal doubles)
% are solved in units of their own: they are scaled by a power of two to
% about unit size and the basis is scaled back, so that they are solved as
% well as at unit scale.  (A basis beyond the range of doubles, from camera
% rows far smaller than the coordinates, comes back as +/-Inf.)  The
% coefficient means and moments are used as given: keep them about unit
% size, since the modes of coefficients far smaller are not resolved.
%
% Messages and errors:
%   more than one output, more than five inputs: an error saying the
%     function "basissolve" was called with more than the declared number of
%     outputs (1) or inputs (5)
%   "Input matrix has D dimensions, not 2!"  printed for each input that is
%     not a matrix, followed by the error basisSolve:invalidShape
%   basisSolve:notEnoughInputs  fewer than five inputs
%   basisSolve:invalidInput     an input that is not a full double matrix
%                               (single, integer, logical, char, cell, sparse)
%   basisSolve:invalidShape     an input smaller than the shape above needs
%                               for F, P and K, or frames without points
%   basisSolve:tooLarge         n = 3*P*(K+1) beyond 2147483647
%   basisSolve:outOfMemory      memory for a copy or a vector could not be
%                               had; the message says how many bytes
%
% Example: recover a random basis from exact images and exact coefficients.
%   rand('state', 1); randn('state', 1);
%   F = 40; P = 10; K = 2;
%   H = randn(3 * P, K + 1);                  % true basis [H0, H1, H2]
%   coeffMeans = randn(K, F);
%   coeffMoments = zeros(F * K, K);
%   cameraRows = zeros(2 * F, 3);
%   u = zeros(F, P); v = zeros(F, P);
%   for f = 1:F
%     [R, ~] = qr(randn(3));                  % a random camera rotation
%     cameraRows([f, F + f], :) = R(1:2, :);
%     z = coeffMeans(:, f);
%     coeffMoments((f - 1) * K + (1:K), :) = z * z';   % no uncertainty
%     image = R(1:2, :) * reshape(H * [1; z], 3, P);
%     u(f, :) = image(1, :); v(f, :) = image(2, :);
%   end
%   h = basisSolve(u, v, coeffMeans, coeffMoments, cameraRows);
%   norm(h - H(:)) / norm(H(:))               % tiny: the basis is recovered
%
% reconstructShape (in the toolbox's examples) alternates basisSolve with
% rotationSweep and a posterior of the coefficients to reconstruct a
% deforming shape from 2-D tracks alone.
%
% See also rotationSweep, reconstructShape.

% This file holds the help text and the tests; the compiled module
% basisSolve.mex beside it takes precedence when the function is called.

%!shared F, P, K, U, V, M, S, R, A, b, n
%! F = 12; P = 7; K = 2;
%! randn ("seed", 3);
%! U = randn (F, P); V = randn (F, P);
%! M = randn (K, F);
%! S = zeros (F*K, K);
%! R = zeros (2*F, 3);
%! for f = 1:F
%!   L = randn (K); S((f-1)*K+(1:K), :) = M(:,f) * M(:,f)' + L * L' + eye (K);
%!   [Q, ~] = qr (randn (3)); R(f,:) = Q(1,:); R(F+f,:) = Q(2,:);
%! endfor
%! n = 3*P*(K+1);
%! A = sparse (n, n); b = zeros (n, 1);
%! for f = 1:F
%!   a = R(f,:)'; c = R(F+f,:)';
%!   z = [1; M(:,f)];
%!   Z = [1, M(:,f)'; M(:,f), S((f-1)*K+(1:K), :)];
%!   G = a * a' + c * c';
%!   g = reshape (a * U(f,:) + c * V(f,:), [], 1);
%!   A = A + kron (Z, kron (speye (P), G));
%!   b = b + kron (z, g);
%! endfor

% The result solves the system built here from its Kronecker forms.
%!test
%! x = basisSolve (U, V, M, S, R);
%! assert (size (x), [n, 1]);
%! y = A \ b;
%! assert (norm (x - y) / norm (y) < 1e-6);

% Coordinates and camera rows far below unit size are solved as at unit
% scale: coordinates times c and camera rows times a give the basis times c/a.
%!test
%! y = A \ b;
%! for scales = [1e-300, 1; 1e-300, 1e-300; 1, 1e-300; 1e-310, 1e-200]'
%!   c = scales(1); a = scales(2);
%!   x = basisSolve (c * U, c * V, M, S, a * R);
%!   assert (all (isfinite (x)));
%!   assert (norm (x * (a / c) - y) / norm (y) < 1e-6);
%! endfor

% A complex input is read through its real part.
%!test
%! x = basisSolve (complex (U, 1), V, M, S, R);
%! assert (norm (x - A \ b) / norm (A \ b) < 1e-6);

% The result is n x 1 whatever the shapes of larger-than-needed inputs.
%!test
%! x = basisSolve ([U, U; U, U], [V, V; V, V], [M, M], [S; S], [R; R]);
%! assert (size (x), [3*(2*P)*(K+1), 1]);

% K = 0: n = 3P; F = 0: the start vector comes back, mean block in [0, 1].
%!test
%! x = basisSolve (U, V, zeros (0, F), zeros (0, 0), R);
%! assert (size (x), [3*P, 1]);
%!test
%! x = basisSolve (zeros (0, 4), zeros (0, 4), zeros (2, 0), zeros (0, 2), zeros (0, 3));
%! assert (size (x), [36, 1]);
%! assert (all (x(1:12) >= 0 & x(1:12) <= 1));
%! assert (x(13:end), zeros (24, 1));
%!assert (size (basisSolve (zeros (0, 0), zeros (0, 0), zeros (0, 0), zeros (0, 0), zeros (0, 0))), [0, 1])

% Argument counts: the outputs check comes first.
%!error <more than the declared number of outputs \(1\)> [a, b] = basisSolve (U, V, M, S, R, 1)
%!error <more than the declared number of inputs \(5\)> basisSolve (U, V, M, S, R, 1)
%!error <needs five inputs> basisSolve (U, V, M, S)
%!error <given 0> basisSolve ()
%!error <coeffMeans \(input 3\) must be a full double matrix> basisSolve (U, V, single (M), S, R)
%!error <cameraRows \(input 5\) must be at least 2F x 3> basisSolve (U, V, M, S, R(1:end-1,:))
%!error <firstCoords \(input 1\) must be a 2-D matrix> basisSolve (ones (2, 2, 2), V, M, S, R)

% Identifiers a caller can catch.
%!test
%! try
%!   basisSolve (U, V, M, S(1:end-1,:), R);
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "basisSolve:invalidShape");
%! end_try_catch

% Notices as a user sees them: one per non-2-D input, then the error.
%!test
%! out = evalc ("try, basisSolve (ones (4, 5, 2), V, ones (2, 2, 2), S, R); catch, end");
%! assert (out, sprintf ("Input matrix has 3 dimensions, not 2!\nInput matrix has 3 dimensions, not 2!\n"));

% A badly scaled problem misses the tolerance and says so, yet returns.
%!test
%! Rs = R; Rs(1,:) = 1e12 * Rs(1,:);
%! out = evalc ("x = basisSolve (U, V, M, S, Rs);");
%! assert (strfind (out, "Large CG error"));
%! assert (size (x), [n, 1]);
