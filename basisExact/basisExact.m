% basisExact  Exact, deterministic, minimum-norm solve for the shape basis (mean shape and K modes).
%
%   basisVector = basisExact(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows)
%   [basisVector, spectrum] = basisExact(firstCoords, secondCoords, coeffMeans, coeffMoments, cameraRows)
%
% The same least-squares problem as basisSolve, with the same inputs and
% output layout: P points are seen in F frames by orthographic cameras of
% known rotation R_f (two rows); the shape of frame f is the mean shape H0
% plus K modes weighted by coefficients z_f with known mean mu_f and second
% moment E[z z']_f.  basisExact finds the basis that minimises
%
%   sum_f sum_p E || w_fp - R_f (H0(:,p) + sum_k z_fk Hk(:,p)) ||^2
%
% (w_fp = [u_fp; v_fp]) exactly and with nothing random.  The normal
% equations decouple by point: with x_p = [H0(:,p); H1(:,p); ...; HK(:,p)]
% (3(K+1) values)
%
%   A x_p = b_p,   A = sum_f Ebar_f kron G_f,   b_p = sum_f zbar_f kron (R_f' w_fp)
%
% with zbar_f = [1; mu_f], Ebar_f = [1, mu_f'; mu_f, E[z z']_f] and
% G_f = R_f' R_f.  A is the same for every point.  It is made symmetric,
% (A + A')/2, and decomposed once, A = V diag(lambda) V', and every point's
% solution is
%
%   x_p = V diag(1/lambda_i for lambda_i > tau, else 0) V' b_p,
%   tau = 1e-10 * max(lambda).
%
% Directions the data leave undetermined, such as depth under a camera that
% never turns or a mode that no frame excites, have eigenvalues that are
% zero up to rounding (about 1e-16 of the largest); they fall below tau and
% their components come out zero, the minimum-norm answer, rather than
% arbitrary.  Directions that are weakly but genuinely determined lie well
% above tau and are kept.  Eigenvalues at or below tau, negative ones
% included (moments that are not a second moment), are dropped.
%
% Every sum runs over the frames in ascending order, and over the
% eigenvectors in ascending order: the same inputs give the same bits on
% every call, whatever the state of any random generator.
%
% Inputs (real double matrices; a complex one is read by its real part;
% inputs after the fifth are ignored):
%   firstCoords   F x P    first image coordinate u of point p in frame f
%                          (complete and centred); F and P come from its size
%   secondCoords  F x P    second image coordinate v
%   coeffMeans    K x F    E[z] of each frame; K comes from its row count
%   coeffMoments  F*K x K  E[z z'] of each frame: rows (f-1)*K+1 .. f*K
%   cameraRows    2F x 3   row f: first rotation row of frame f; row F+f:
%                          its second row
% Unlike basisSolve, the sizes must be exactly these.  For K = 0 pass
% zeros(0, F) and zeros(0, 0), as modePosterior returns them.
%
% Outputs:
%   basisVector   3P(K+1) x 1   [H0; H1; ...; HK], 3P values each,
%                               point-major (basisSolve's layout):
%                               reshape(basisVector, 3, P, K+1)
%   spectrum      3(K+1) x 1    the eigenvalues of A, ascending: how well
%                               each direction is determined (zeros for
%                               depth under a camera that never turns)
% With no frames A is zero and so is basisVector; with no points
% basisVector is 0 x 1 and spectrum is still that of A.
%
% Numerical trouble is not an error:
%   NaN or Inf in coeffMeans, coeffMoments or cameraRows (or entries so
%     large that A overflows): basisVector and spectrum are all NaN.
%   NaN or Inf in firstCoords or secondCoords (or a right-hand side that
%     overflows): the 3(K+1) values of the points concerned are NaN; the
%     other points are not touched.
%   max(spectrum) <= 0 (for instance every camera row zero): every
%     direction is dropped and basisVector is zero (NaN where a point's
%     coordinates are not finite).
%
% Errors (identifier basisExact:<kind>):
%   basisExact:notEnoughInputs  fewer than five inputs
%   basisExact:tooManyOutputs   more than two outputs requested
%   basisExact:invalidInput     an input that is not a full double array
%                               (single, integer, logical, char, cell,
%                               struct or sparse)
%   basisExact:invalidShape     firstCoords not a matrix, secondCoords not
%                               the size of firstCoords, coeffMeans not
%                               K x F, coeffMoments not F*K x K, cameraRows
%                               not 2F x 3; the message gives both sizes
%   basisExact:tooLarge         F above 1073741823, P above 2147483647,
%                               3(K+1), F*K or 3P(K+1) above 2147483647,
%                               or working memory beyond the address space
%   basisExact:outOfMemory      an output or the working memory
%                               (9(K+1)^2 + 9(K+1) doubles, and about as
%                               much again for the eigen-decomposition)
%                               could not be allocated; the message gives
%                               the bytes
%
% Example: a camera that never turns leaves depth undetermined; it comes out zero.
%   randn('state', 1);
%   F = 30; P = 8; K = 1;
%   H = randn(3, P, K + 1);                    % the basis [H0, H1]
%   H(3, :, :) = 0;                            % ... with no depth
%   coeffMeans = randn(K, F);
%   coeffMoments = (coeffMeans .^ 2)' + 0.1;   % F*K x K for K = 1
%   cameraRows = [ones(F, 1), zeros(F, 2); zeros(F, 1), ones(F, 1), zeros(F, 1)];
%   u = zeros(F, P); v = zeros(F, P);
%   for f = 1:F
%     image = H(1:2, :, 1) + coeffMeans(f) * H(1:2, :, 2);
%     u(f, :) = image(1, :); v(f, :) = image(2, :);
%   end
%   [h, spectrum] = basisExact(u, v, coeffMeans, coeffMoments, cameraRows);
%   norm(h - H(:))                             % tiny: depth is zero, the rest recovered
%   spectrum'                                  % two zeros: the two depth directions
%
% See also basisSolve, modePosterior, rotationSweep, reconstructShape.

% This file holds the help text and the tests; the compiled module
% basisExact.mex beside it takes precedence when the function is called.

% The normal equations built densely in Octave: the 3P(K+1) x 3P(K+1)
% matrix and right-hand side of the whole basis vector, frame by frame.
%!function [Afull, bfull] = denseSystem (u, v, coeffMeans, coeffMoments, cameraRows)
%!  [F, P] = size (u); K = rows (coeffMeans);
%!  Afull = zeros (3 * P * (K + 1)); bfull = zeros (3 * P * (K + 1), 1);
%!  for f = 1:F
%!    R = cameraRows([f, F + f], :);
%!    z = [1; coeffMeans(:, f)];
%!    E = [1, coeffMeans(:, f)'; coeffMeans(:, f), coeffMoments((f - 1) * K + (1:K), :)];
%!    Afull += kron (E, kron (eye (P), R' * R));
%!    bfull += kron (z, reshape (R' * [u(f, :); v(f, :)], [], 1));
%!  endfor
%!endfunction

% F frames of P points under random cameras, exact images of a random
% basis, moments with some uncertainty.
%!function [u, v, coeffMeans, coeffMoments, cameraRows, H] = problem (F, P, K)
%!  H = randn (3 * P, K + 1);
%!  coeffMeans = randn (K, F);
%!  coeffMoments = zeros (F * K, K);
%!  cameraRows = zeros (2 * F, 3);
%!  u = zeros (F, P); v = zeros (F, P);
%!  for f = 1:F
%!    [R, ~] = qr (randn (3));
%!    cameraRows([f, F + f], :) = R(1:2, :);
%!    z = coeffMeans(:, f);
%!    coeffMoments((f - 1) * K + (1:K), :) = z * z' + 0.01 * eye (K);
%!    image = R(1:2, :) * reshape (H * [1; z], 3, P);
%!    u(f, :) = image(1, :); v(f, :) = image(2, :);
%!  endfor
%!endfunction

%!shared u, v, coeffMeans, coeffMoments, cameraRows, H
%! rand ("state", 7); randn ("state", 7);
%! [u, v, coeffMeans, coeffMoments, cameraRows, H] = problem (25, 6, 2);

% Well determined: the dense solve, and basisSolve to its tolerance.
%!test
%! [Afull, bfull] = denseSystem (u, v, coeffMeans, coeffMoments, cameraRows);
%! [x, spectrum] = basisExact (u, v, coeffMeans, coeffMoments, cameraRows);
%! assert (size (x), [3 * 6 * 3, 1]);
%! assert (size (spectrum), [9, 1]);
%! assert (x, Afull \ bfull, 1e-10 * norm (Afull \ bfull));
%! y = basisSolve (u, v, coeffMeans, coeffMoments, cameraRows);
%! assert (norm (x - y) <= 1e-6 * norm (y));
%! assert (issorted (spectrum) && spectrum(1) > 0);
%! assert (sort (eig (Afull)), sort (repmat (spectrum, 6, 1)), 1e-12 * max (spectrum));

% A tiny case with a camera that never turns: pinv of the dense system.
%!test
%! F = 5; P = 2; K = 1;
%! [u1, v1, means1, moments1] = problem (F, P, K);
%! R = [0.6, 0, 0.8; 0, 1, 0];
%! cameraRows1 = [repmat(R(1, :), F, 1); repmat(R(2, :), F, 1)];
%! [Afull, bfull] = denseSystem (u1, v1, means1, moments1, cameraRows1);
%! [x, spectrum] = basisExact (u1, v1, means1, moments1, cameraRows1);
%! assert (x, pinv (Afull) * bfull, 1e-10 * norm (pinv (Afull) * bfull));
%! depth = cross (R(1, :), R(2, :));
%! assert (abs (depth * reshape (x, 3, [])) < 1e-12 * norm (x));
%! assert (abs (spectrum(1:2)) < 1e-12 * spectrum(end));
%! assert (spectrum(3) > 1e-6 * spectrum(end));

% K = 0; the state of the random generators does not matter; complex
% inputs are read by their real part; inputs after the fifth are ignored.
%!test
%! [Afull, bfull] = denseSystem (u, v, zeros (0, 25), zeros (0, 0), cameraRows);
%! x = basisExact (u, v, zeros (0, 25), zeros (0, 0), cameraRows);
%! assert (x, Afull \ bfull, 1e-10 * norm (Afull \ bfull));
%!test
%! rand ("state", 1); randn ("state", 1); rand ("seed", 1); randn ("seed", 1);
%! x1 = basisExact (u, v, coeffMeans, coeffMoments, cameraRows);
%! rand ("state", 99); randn ("state", 99); rand ("seed", 99); randn ("seed", 99); rand (100);
%! x2 = basisExact (u, v, coeffMeans, coeffMoments, cameraRows);
%! assert (isequal (x1, x2));
%! x3 = basisExact (complex (u, 1), complex (v, -2), coeffMeans, coeffMoments, complex (cameraRows, 3), {"ignored"});
%! assert (isequal (x1, x3));

% No frames, no points; NaN where the coordinates are NaN.
%!test
%! [x, spectrum] = basisExact (zeros (0, 4), zeros (0, 4), zeros (2, 0), zeros (0, 2), zeros (0, 3));
%! assert (x, zeros (36, 1));
%! assert (spectrum, zeros (9, 1));
%! [x, spectrum] = basisExact (zeros (25, 0), zeros (25, 0), coeffMeans, coeffMoments, cameraRows);
%! assert (size (x), [0, 1]);
%! assert (all (spectrum > 0));
%!test
%! x = reshape (basisExact (u, v, coeffMeans, coeffMoments, cameraRows), 3, 6, 3);
%! bad = u; bad(4, 2) = NaN;
%! xn = reshape (basisExact (bad, v, coeffMeans, coeffMoments, cameraRows), 3, 6, 3);
%! assert (all (isnan (xn(:, 2, :)(:))));
%! assert (isequal (xn(:, [1, 3:6], :), x(:, [1, 3:6], :)));
%! [xc, spectrum] = basisExact (u, v, coeffMeans, coeffMoments, [cameraRows(1:end - 1, :); Inf, 0, 0]);
%! assert (all (isnan (xc)) && all (isnan (spectrum)));

% Errors and their identifiers
%!error id=basisExact:notEnoughInputs basisExact ()
%!error id=basisExact:notEnoughInputs basisExact (u, v, coeffMeans, coeffMoments)
%!error id=basisExact:tooManyOutputs [a, b, c] = basisExact (u, v, coeffMeans, coeffMoments, cameraRows)
%!error id=basisExact:invalidInput basisExact (single (u), v, coeffMeans, coeffMoments, cameraRows)
%!error id=basisExact:invalidInput basisExact (u, int32 (v), coeffMeans, coeffMoments, cameraRows)
%!error id=basisExact:invalidInput basisExact (u, v, coeffMeans > 0, coeffMoments, cameraRows)
%!error id=basisExact:invalidInput basisExact (u, v, coeffMeans, {coeffMoments}, cameraRows)
%!error id=basisExact:invalidInput basisExact (u, v, coeffMeans, coeffMoments, sparse (cameraRows))
%!error id=basisExact:invalidShape basisExact (zeros (25, 6, 2), v, coeffMeans, coeffMoments, cameraRows)
%!error id=basisExact:invalidShape basisExact (u, v(:, 1:5), coeffMeans, coeffMoments, cameraRows)
%!error id=basisExact:invalidShape basisExact (u, v, coeffMeans(:, 1:24), coeffMoments, cameraRows)
%!error id=basisExact:invalidShape basisExact (u, v, coeffMeans, coeffMoments(1:49, :), cameraRows)
%!error id=basisExact:invalidShape basisExact (u, v, coeffMeans, coeffMoments, cameraRows')

% Messages name the argument and give the expected and actual sizes.
%!test
%! cases = {
%!   {u, v(:, 1:5), coeffMeans, coeffMoments, cameraRows}, "basisExact:invalidShape", "secondCoords must be F x P = 25 x 6, as firstCoords; it is 25 x 5.";
%!   {u, v, coeffMeans(:, 1:24), coeffMoments, cameraRows}, "basisExact:invalidShape", "coeffMeans must be K x F for F = 25; it is 2 x 24.";
%!   {u, v, coeffMeans, coeffMoments(1:49, :), cameraRows}, "basisExact:invalidShape", "coeffMoments must be F*K x K = 50 x 2 for F = 25, K = 2; it is 49 x 2.";
%!   {u, v, coeffMeans, coeffMoments, cameraRows(1:49, :)}, "basisExact:invalidShape", "cameraRows must be 2F x 3 = 50 x 3 for F = 25; it is 49 x 3.";
%!   {u, v, coeffMeans, coeffMoments, single(cameraRows)}, "basisExact:invalidInput", "cameraRows must be a full double array, not single.";
%! };
%! for i = 1:rows (cases)
%!   try
%!     basisExact (cases{i, 1}{:});
%!     error ("no error raised");
%!   catch err
%!     assert (err.identifier, cases{i, 2});
%!     assert (! isempty (strfind (err.message, cases{i, 3})), err.message);
%!   end_try_catch
%! endfor
