## -*- texinfo -*-
## @deftypefn {} {@var{basisVector} =} basisSolve (@var{firstCoords}, @var{secondCoords}, @var{coeffMeans}, @var{coeffMoments}, @var{cameraRows})
## Solve for the shape basis (mean shape and K deformation modes) of P points
## seen in F frames by orthographic cameras of known rotation.
##
## @var{firstCoords} and @var{secondCoords} (F x P) hold the two image
## coordinates of every point in every frame.  @var{coeffMeans} (K x F) holds
## the expected mode coefficients of each frame and @var{coeffMoments}
## (F*K x K) their second moments, one K x K block per frame.
## @var{cameraRows} (2F x 3) holds the first rotation row of frame f in row f
## and its second rotation row in row F + f.
##
## The result is the n x 1 column [H_0; H_1; ...; H_K], n = 3P(K+1): the mean
## shape, then each mode, coordinate c of point p of block k at entry
## k*3P + 3p + c (counted from 0).  It solves the normal equations of
##   sum_f E || w_f - (I_P kron R_f) sum_k z(k) H_k ||^2
## by conjugate gradients from a start whose mean-shape block is random (the
## C library's generator, never seeded by the module) and whose mode blocks
## are zero.  "Large CG error" is printed when the final squared residual
## exceeds 0.01 or is not a number.
##
## See also: rotationSweep
## @end deftypefn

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

## The result solves the system built here from its Kronecker forms.
%!test
%! x = basisSolve (U, V, M, S, R);
%! assert (size (x), [n, 1]);
%! y = A \ b;
%! assert (norm (x - y) / norm (y) < 1e-6);

## A complex input is read through its real part.
%!test
%! x = basisSolve (complex (U, 1), V, M, S, R);
%! assert (norm (x - A \ b) / norm (A \ b) < 1e-6);

## The result is n x 1 whatever the shapes of larger-than-needed inputs.
%!test
%! x = basisSolve ([U, U; U, U], [V, V; V, V], [M, M], [S; S], [R; R]);
%! assert (size (x), [3*(2*P)*(K+1), 1]);

## K = 0: n = 3P; F = 0: the start vector comes back, mean block in [0, 1].
%!test
%! x = basisSolve (U, V, zeros (0, F), zeros (0, 0), R);
%! assert (size (x), [3*P, 1]);
%!test
%! x = basisSolve (zeros (0, 4), zeros (0, 4), zeros (2, 0), zeros (0, 2), zeros (0, 3));
%! assert (size (x), [36, 1]);
%! assert (all (x(1:12) >= 0 & x(1:12) <= 1));
%! assert (x(13:end), zeros (24, 1));
%!assert (size (basisSolve (zeros (0, 0), zeros (0, 0), zeros (0, 0), zeros (0, 0), zeros (0, 0))), [0, 1])

## Argument counts: the outputs check comes first.
%!error <more than the declared number of outputs \(1\)> [a, b] = basisSolve (U, V, M, S, R, 1)
%!error <more than the declared number of inputs \(5\)> basisSolve (U, V, M, S, R, 1)
%!error <needs five inputs> basisSolve (U, V, M, S)
%!error <given 0> basisSolve ()
%!error <coeffMeans \(input 3\) must be a full double matrix> basisSolve (U, V, single (M), S, R)
%!error <cameraRows \(input 5\) must be at least 2F x 3> basisSolve (U, V, M, S, R(1:end-1,:))
%!error <firstCoords \(input 1\) must be a 2-D matrix> basisSolve (ones (2, 2, 2), V, M, S, R)

## Identifiers a caller can catch.
%!test
%! try
%!   basisSolve (U, V, M, S(1:end-1,:), R);
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "basisSolve:invalidShape");
%! end_try_catch

## Notices as a user sees them: one per non-2-D input, then the error.
%!test
%! out = evalc ("try, basisSolve (ones (4, 5, 2), V, ones (2, 2, 2), S, R); catch, end");
%! assert (out, sprintf ("Input matrix has 3 dimensions, not 2!\nInput matrix has 3 dimensions, not 2!\n"));

## A badly scaled problem misses the tolerance and says so, yet returns.
%!test
%! Rs = R; Rs(1,:) = 1e12 * Rs(1,:);
%! out = evalc ("x = basisSolve (U, V, M, S, Rs);");
%! assert (strfind (out, "Large CG error"));
%! assert (size (x), [n, 1]);
