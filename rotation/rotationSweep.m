% rotationSweep  Refine one orthographic camera rotation per frame of a tracked sequence.
%
%   Q = rotationSweep(W, S, Q0)
%   [Q, costs] = rotationSweep(W, S, Q0)
%
% For every frame f, finds the rotation, a quaternion q, under which the
% orthographic projection of the frame's 3-D shape best matches its image
% measurements in the least-squares sense:
%
%   cost(q) = norm(W(:,:,f) - Pi(q) * S(:,:,f), 'fro')^2
%
% where Pi(q) is the first two rows of the rotation matrix of q/|q|.  The
% model has no translation and no scale: centre every frame's points (and
% shape) first.  A quaternion is [w; x; y; z], scalar part first, of any
% non-zero length, Hamilton convention (the rotation v -> q v conj(q)).
%
% Each frame is refined from its start Q0(:,f) by steepest descent with step
% halving (first step 1.0, at most 40 iterations of at most 20 trials).  Then
% five sweeps, each a forward and a backward pass over the sequence, restart
% every frame from its neighbour's current rotation and descend again, so a
% good rotation travels along a smoothly moving sequence.  After the sweeps
% every frame's rotation derives from frame 1's first descent: only Q0(:,1)
% affects Q; the starts of the other frames can change only costs.
%
% Inputs (real double arrays; a complex one is read by its real part; inputs
% after the third are ignored):
%   W   2 x P x F  image measurements: W(:,p,f) is point p in frame f.  A
%                  2 x P matrix is a single frame; dimensions after the
%                  third are ignored.
%   S   3 x P x F  3-D shapes (at least 3*P*F values): S(:,p,f) is point p
%                  of frame f's shape.
%   Q0  4 x F      starting quaternions (at least 4*F values), used as given
%                  (not normalised), except that a finite non-zero one whose
%                  squared length is not a normal double (length above about
%                  1e154 or below about 1e-154) is scaled to unit length
%                  first, so that it refines as a unit start does.
%
% Outputs:
%   Q      4 x F  refined quaternions.  A frame whose descents never accept
%                 a step keeps the start it last descended from, unnormalised
%                 if that was (at unit length if it was of such an extreme
%                 length).
%   costs  1 x F  per frame, the lowest cost its descents recorded: at most
%                 the cost of the returned quaternion, lower when an earlier
%                 descent of that frame ended lower.  An exact fit may record
%                 a cost a rounding error below zero.
%
% Scale: normalise coordinates to about unit size (for instance divide W and
% S by the norm of one frame's centred measurements).  The first trial step is
% 1.0 and only ever halves; on pixel-scale data (shapes of size ~300) even the
% smallest step overshoots, no step is accepted, and every frame keeps the
% quaternion it started from.  The length of Q0 matters the same way: the
% gradient with respect to q scales like 1/|q|, so a start of length 1e100
% stops at once and one of length 1e-10 overshoots.  Start from quaternions
% of about unit length (lengths beyond 1e154 or below 1e-154 are normalised
% for you).
%
% Errors (identifier rotationSweep:<kind>; catch them with try/catch):
%   rotationSweep:notEnoughInputs  fewer than three inputs
%   rotationSweep:tooManyOutputs   more than two outputs requested
%   rotationSweep:invalidInput     an input that is not a full double array
%                                  (single, integer, logical, char, cell,
%                                  struct or sparse)
%   rotationSweep:invalidShape     W without exactly two rows, or W, S or Q0
%                                  with fewer than 2*P*F, 3*P*F or 4*F values
%   rotationSweep:tooLarge         P above 1073741823 or F above 2147483647
%   rotationSweep:outOfMemory      the outputs or the working memory
%                                  (16*F + 83 doubles) could not be allocated
%
% Example: a camera turning about its viewing axis, from a rough start.
%   randn('state', 1);
%   P = 30; F = 10;
%   S = randn(3, P, F) / sqrt(P);          % unit-size shapes
%   W = zeros(2, P, F);
%   for f = 1:F
%     a = 0.05 * f;                        % turning angle of frame f
%     W(:,:,f) = [cos(a), -sin(a), 0; sin(a), cos(a), 0] * S(:,:,f);
%   end
%   Q0 = repmat([1; 0; 0; 0], 1, F) + 0.05 * randn(4, F);
%   [Q, costs] = rotationSweep(W, S, Q0);
%   % Q(:,f) is +/-[cos(a/2); 0; 0; sin(a/2)] for a = 0.05*f, costs near 0
%
% reconstructShape (in the toolbox's examples) uses rotationSweep, with
% basisSolve, to reconstruct a deforming shape from 2-D tracks alone.
%
% See also basisSolve, reconstructShape.

% This file holds the help text and the tests; the compiled module
% rotationSweep.mex beside it takes precedence when the function is called.

%!function R = rotationOf (q)
%!  q = q / norm (q);
%!  a = q(1); b = q(2); c = q(3); d = q(4);
%!  R = [a^2+b^2-c^2-d^2, 2*(b*c-a*d),     2*(b*d+a*c);
%!       2*(b*c+a*d),     a^2-b^2+c^2-d^2, 2*(c*d-a*b);
%!       2*(b*d-a*c),     2*(c*d+a*b),     a^2-b^2-c^2+d^2];
%!endfunction

%!function [W, S, Qtrue] = sequence (P, F, noise)
%!  S = randn (3, P, F);
%!  W = zeros (2, P, F);
%!  Qtrue = zeros (4, F);
%!  axis = [0.48; 0.6; 0.64];
%!  base = [0.8; 0.2; -0.4; 0.4];
%!  for f = 1:F
%!    a = 0.05 * (f - 1);
%!    t = [cos(a); sin(a) * axis];
%!    ## Hamilton product t * base
%!    q = [t(1)*base(1) - t(2:4)'*base(2:4);
%!         t(1)*base(2:4) + base(1)*t(2:4) + cross(t(2:4), base(2:4))];
%!    Qtrue(:,f) = q / norm (q);
%!    R = rotationOf (Qtrue(:,f));
%!    W(:,:,f) = R(1:2,:) * S(:,:,f) + noise * randn (2, P);
%!  endfor
%!endfunction

%!function c = costOf (q, W, S)
%!  R = rotationOf (q);
%!  c = norm (W - R(1:2,:) * S, "fro")^2;
%!endfunction

%!shared W, S, Qtrue, Q0
%! randn ("state", 42);
%! [W, S, Qtrue] = sequence (25, 6, 0);
%! Q0 = Qtrue + 0.05 * randn (4, 6);

% Shapes and classes
%!test
%! [Q, costs] = rotationSweep (W, S, Q0);
%! assert (size (Q), [4, 6]);
%! assert (size (costs), [1, 6]);
%! assert (class (Q), "double");
%! assert (class (costs), "double");
%! assert (isreal (Q) && isreal (costs));
%!test
%! [Q, costs] = rotationSweep (W(:,:,1), S(:,:,1), Q0(:,1));
%! assert (size (Q), [4, 1]);
%! assert (size (costs), [1, 1]);
%!test
%! [Q, costs] = rotationSweep (zeros (2, 5, 0), zeros (3, 5, 0), zeros (4, 0));
%! assert (size (Q), [4, 0]);
%! assert (size (costs), [1, 0]);

% One output, and no output (the result goes to ans)
%!test
%! [Q, costs] = rotationSweep (W, S, Q0);
%! q = rotationSweep (W, S, Q0);
%! assert (q, Q);
%! rotationSweep (W, S, Q0);
%! assert (ans, Q);

% Noise-free data from a start near the truth: every rotation is recovered
% up to the sign of q, with a cost near 0.
%!test
%! [Q, costs] = rotationSweep (W, S, Q0);
%! for f = 1:columns (Q)
%!   q = Q(:,f) * sign (Q(:,f)' * Qtrue(:,f));
%!   assert (q, Qtrue(:,f), 1e-4);
%!   assert (costs(f) < 1e-6 * sumsq (W(:,:,f)(:)));
%! endfor

% Each returned cost is at most the cost of the returned quaternion.
%!test
%! randn ("state", 7);
%! [Wn, Sn] = sequence (12, 8, 0.1);
%! [Q, costs] = rotationSweep (Wn, Sn, randn (4, 8));
%! for f = 1:8
%!   c = costOf (Q(:,f), Wn(:,:,f), Sn(:,:,f));
%!   assert (costs(f) >= 0);
%!   assert (costs(f) <= c * (1 + 1e-12) + 1e-12);
%! endfor

% Starts of frames 2..F change only the costs.
%!test
%! randn ("state", 3);
%! [Wn, Sn] = sequence (10, 5, 0.1);
%! Qa = randn (4, 5);
%! Qb = Qa;
%! Qb(:,2:end) = randn (4, 4);
%! assert (rotationSweep (Wn, Sn, Qa), rotationSweep (Wn, Sn, Qb));

% No points: every frame gets frame 1's start unchanged, every cost is 0.
%!test
%! Qs = [2, 1, 0; -1, 0, 1; 0.5, 0, 0; 3, 0, 0];
%! [Q, costs] = rotationSweep (zeros (2, 0, 3), zeros (3, 0, 3), Qs);
%! assert (Q, repmat (Qs(:,1), 1, 3));
%! assert (costs, [0, 0, 0]);

% Starts of extreme length (squared length beyond the range of normal
% doubles) are scaled to unit length and refine as the unit starts do.
%!test
%! randn ("state", 11);
%! [Wn, Sn] = sequence (15, 6, 0.05);
%! U = randn (4, 6);
%! U = U ./ repmat (sqrt (sum (U .^ 2)), 4, 1);
%! [Q, costs] = rotationSweep (Wn, Sn, U);
%! for s = [1e200, 1e-200, 1e300, 1e-300]
%!   [Qs, costss] = rotationSweep (Wn, Sn, s * U);
%!   assert (all (isfinite (costss)));
%!   assert (Qs, Q, 1e-12);
%!   assert (costss, costs, -1e-12);
%! endfor

% Complex inputs are read by their real part; extra inputs are ignored.
%!test
%! [Q, costs] = rotationSweep (W, S, Q0);
%! [Qc, costsc] = rotationSweep (complex (W, 1), complex (S, -2), complex (Q0, 3), {"ignored"});
%! assert (Qc, Q);
%! assert (costsc, costs);

% Errors and their identifiers
%!error id=rotationSweep:notEnoughInputs rotationSweep ()
%!error id=rotationSweep:notEnoughInputs rotationSweep (W, S)
%!error id=rotationSweep:tooManyOutputs [a, b, c] = rotationSweep (W, S, Q0)
%!error id=rotationSweep:invalidInput rotationSweep (single (W), S, Q0)
%!error id=rotationSweep:invalidInput rotationSweep (W, int32 (S), Q0)
%!error id=rotationSweep:invalidInput rotationSweep (W, S, Q0 > 0)
%!error id=rotationSweep:invalidInput rotationSweep ("ab", S, Q0)
%!error id=rotationSweep:invalidInput rotationSweep (W, {S}, Q0)
%!error id=rotationSweep:invalidInput rotationSweep (W, S, struct ("q", Q0))
%!error id=rotationSweep:invalidInput rotationSweep (sparse (W(:,:,1)), S, Q0)
%!error id=rotationSweep:invalidShape rotationSweep (zeros (3, 25, 6), S, Q0)
%!error id=rotationSweep:invalidShape rotationSweep ([], S, Q0)
%!error id=rotationSweep:invalidShape rotationSweep (zeros (2, 3, 4, 0), S, Q0)
%!error id=rotationSweep:invalidShape rotationSweep (W, S(:,:,1:5), Q0)
%!error id=rotationSweep:invalidShape rotationSweep (W, S, Q0(:,1:5))

% Messages name the argument and what was expected.
%!test
%! try
%!   rotationSweep (W, S, Q0(:,1:5));
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "rotationSweep:invalidShape");
%!   assert (! isempty (strfind (err.message, "Q0 must hold 4*F = 24 values; it holds 20.")));
%! end_try_catch
%!test
%! try
%!   rotationSweep (W, single (S), Q0);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "rotationSweep:invalidInput");
%!   assert (! isempty (strfind (err.message, "S must be a full double array, not single.")));
%! end_try_catch
