% modePosterior  Posterior of every frame's mode coefficients from its observed points, and the completed tracks.
%
%   coeffMeans = modePosterior(W, cameraRows, basis, noiseVariance, translations)
%   [coeffMeans, coeffMoments, residuals, filled, logLikelihood] = modePosterior(W, cameraRows, basis, noiseVariance, translations)
%
% Frame f sees P points through an orthographic camera with rotation rows
% R_f (2 x 3) and translation t_f; its shape is the mean shape H0 plus K
% modes Hk weighted by coefficients z_f ~ N(0, I) a priori:
%
%   W(:,p,f) = R_f * (H0(:,p) + sum_k z_fk Hk(:,p)) + t_f + noise
%
% with white noise of variance noiseVariance on every coordinate.  A NaN in
% either coordinate of W(:,p,f) marks point p as not observed in frame f.
% Over the observed points of frame f only, with M_f the matrix whose column
% k is vec(R_f Hk(:,p)) and r_f = vec(W(:,p,f) - t_f - R_f H0(:,p)):
%
%   Sigma_f = inv(I + M_f' M_f / noiseVariance)     (by a Cholesky factor)
%   mu_f    = Sigma_f M_f' r_f / noiseVariance
%   E[z z']_f = Sigma_f + mu_f mu_f'
%   e_f     = E || r_f - M_f z ||^2 = ||r_f - M_f mu_f||^2 + trace(M_f' M_f Sigma_f)
%
% e_f equals ||r_f||^2 - 2 r_f' M_f mu_f + trace(M_f' M_f E[z z']_f); the
% form used is a sum of squares and a trace, so it does not cancel.  A frame
% with no observed point keeps the prior: mu = 0, Sigma = I, e = 0.
%
% The log-likelihood is exact and leaves the missing entries out (they are
% not filled): with the coefficients integrated out, frame f's n_f observed
% coordinates r_f are N(0, noiseVariance I + M_f M_f'), independent across
% frames, and
%
%   logLikelihood = sum_f log N(r_f; 0, noiseVariance I + M_f M_f')
%                 = -1/2 sum_f ( n_f log(2 pi noiseVariance) + log det(I + M_f' M_f / noiseVariance)
%                                + ||r_f - M_f mu_f||^2 / noiseVariance + ||mu_f||^2 )
%
% (natural log), by the determinant lemma and Woodbury's identity from the
% Cholesky factor of I + M_f' M_f / noiseVariance: the log determinant is
% twice the sum of the logs of its pivots.  The n x n covariance is never
% formed.  A frame with no observed point adds 0; for K = 0 it is the log
% density of independent entries N(R_f H0 + t_f, noiseVariance).
%
% Inputs (real double arrays; a complex one is read by its real part; inputs
% after the fifth are ignored):
%   W              2 x P x F    image points, NaN where not observed (a
%                               2 x P matrix is one frame); Inf is refused
%   cameraRows     2F x 3       row f: first rotation row of frame f; row
%                               F+f: its second row (basisSolve's layout)
%   basis          3 x P x (K+1)  basis(:,:,1) = H0, basis(:,:,k+1) = Hk (a
%                               3 x P matrix is K = 0)
%   noiseVariance  scalar       positive and finite
%   translations   2 x F        t_f in column f
%
% Outputs (only those asked for are made):
%   coeffMeans    K x F      mu_f in column f
%   coeffMoments  F*K x K    E[z z']_f in rows (f-1)*K+1 .. f*K (basisSolve's
%                            layout); exactly symmetric
%   residuals     1 x F      e_f, the expected squared residual of frame f
%                            over its observed entries; the noise variance
%                            that fits best is sum(residuals) / (number of
%                            observed coordinates)
%   filled        2 x P x F  W(:,p,f) - t_f where observed; where not, both
%                            coordinates are the prediction
%                            R_f (H0(:,p) + sum_k mu_fk Hk(:,p)), centred
%                            like the observed ones: complete tracks for
%                            basisSolve and rotationSweep
%   logLikelihood  scalar    log p(W | cameraRows, basis, noiseVariance,
%                            translations), the log density of all observed
%                            coordinates; 0 when none is observed
% For K = 0, coeffMeans is 0 x F and coeffMoments 0 x 0.
%
% Numerical trouble: NaN or Inf in cameraRows, basis or translations is not
% an error.  It propagates as NaN (in a few entries Inf or 0) into what it
% reaches: a frame's camera rows or translation, or a basis entry of a point
% the frame observes, make that frame's coeffMeans, coeffMoments and
% residual NaN; its filled entries are NaN (or Inf) where they are computed
% from the troubled values, and logLikelihood is NaN.  Other frames are not
% touched.  A noiseVariance so small
% that M_f' M_f / noiseVariance overflows has the same effect.
%
% Errors (identifier modePosterior:<kind>; catch them with try/catch):
%   modePosterior:notEnoughInputs  fewer than five inputs
%   modePosterior:tooManyOutputs   more than five outputs requested
%   modePosterior:invalidInput     an input that is not a full double array
%                                  (single, integer, logical, char, cell,
%                                  struct or sparse); Inf in W; noiseVariance
%                                  not one positive finite value
%   modePosterior:invalidShape     W not 2 x P x F, cameraRows not 2F x 3,
%                                  basis not 3 x P x (K+1), translations not
%                                  2 x F; the message gives both sizes
%   modePosterior:tooLarge         P above 2147483647, F above 1073741823,
%                                  F*K above 2147483647, or working memory
%                                  beyond the address space
%   modePosterior:outOfMemory      an output or the working memory
%                                  (2P(K+1) + 4K^2 + K doubles) could not be
%                                  allocated; the message gives the bytes
%
% Example: coefficients of five noisy frames, one point unseen in frame 2.
%   randn('state', 1);
%   P = 20; F = 5; K = 2;
%   basis = randn(3, P, K + 1);
%   z = randn(K, F);
%   cameraRows = zeros(2 * F, 3); translations = randn(2, F); W = zeros(2, P, F);
%   for f = 1:F
%     [R, ~] = qr(randn(3));
%     cameraRows([f, F + f], :) = R(1:2, :);
%     shape = basis(:, :, 1) + reshape(reshape(basis(:, :, 2:end), 3 * P, K) * z(:, f), 3, P);
%     W(:, :, f) = R(1:2, :) * shape + repmat(translations(:, f), 1, P) + 0.01 * randn(2, P);
%   end
%   W(:, 3, 2) = NaN;
%   [coeffMeans, coeffMoments, residuals, filled] = modePosterior(W, cameraRows, basis, 1e-4, translations);
%   % coeffMeans is close to z; filled(:, 3, 2) is the predicted, centred point
%
% reconstructShape uses modePosterior with basisSolve and rotationSweep to
% reconstruct a deforming shape from 2-D tracks alone.
%
% See also basisSolve, rotationSweep, reconstructShape.

% This file holds the help text and the tests; the compiled module
% modePosterior.mex beside it takes precedence when the function is called.

% The posterior evaluated densely, frame by frame: M built point by point,
% inv for Sigma, A\b for the mean, and e from its expanded form.
%!function [mu, E, e, filled] = densePosterior (W, cameraRows, basis, s2, T)
%!  P = size (W, 2); F = size (W, 3); K = size (basis, 3) - 1;
%!  mu = zeros (K, F); E = zeros (F * K, K); e = zeros (1, F); filled = zeros (2, P, F);
%!  for f = 1:F
%!    R = cameraRows([f, F + f], :);
%!    seen = find (all (! isnan (W(:, :, f)), 1));
%!    M = zeros (2 * numel (seen), K);
%!    r = zeros (2 * numel (seen), 1);
%!    for j = 1:numel (seen)
%!      p = seen(j);
%!      r(2 * j - 1 : 2 * j) = W(:, p, f) - T(:, f) - R * basis(:, p, 1);
%!      for k = 1:K
%!        M(2 * j - 1 : 2 * j, k) = R * basis(:, p, k + 1);
%!      endfor
%!    endfor
%!    A = eye (K) + M' * M / s2;
%!    m = A \ (M' * r / s2);
%!    Ezz = inv (A) + m * m';
%!    mu(:, f) = m;
%!    E((f - 1) * K + (1:K), :) = Ezz;
%!    e(f) = r' * r - 2 * r' * M * m + trace (M' * M * Ezz);
%!    for p = 1:P
%!      if (any (seen == p))
%!        filled(:, p, f) = W(:, p, f) - T(:, f);
%!      else
%!        shape = basis(:, p, 1);
%!        for k = 1:K
%!          shape += m(k) * basis(:, p, k + 1);
%!        endfor
%!        filled(:, p, f) = R * shape;
%!      endif
%!    endfor
%!  endfor
%!endfunction

% The marginal log-likelihood evaluated densely: every observed coordinate
% one entry of a Gaussian vector with mean R_f H0 + t_f and covariance
% s2 I + M Cov(z) M', Cov(z_f, z_g) = a^|f - g| I, log det by chol.
%!function ll = denseLogLikelihood (W, cameraRows, basis, s2, T, a)
%!  F = size (W, 3); K = size (basis, 3) - 1;
%!  d = zeros (0, 1); M = zeros (0, K); frame = zeros (0, 1);
%!  for f = 1:F
%!    R = cameraRows([f, F + f], :);
%!    for p = find (all (! isnan (W(:, :, f)), 1))
%!      d = [d; W(:, p, f) - T(:, f) - R * basis(:, p, 1)];
%!      M = [M; R * reshape(basis(:, p, 2:end), 3, K)];
%!      frame = [frame; f; f];
%!    endfor
%!  endfor
%!  n = numel (d);
%!  C = s2 * eye (n) + (a .^ abs (frame - frame')) .* (M * M');
%!  L = chol (C);
%!  ll = -(n * log (2 * pi) + 2 * sum (log (diag (L))) + d' * (C \ d)) / 2;
%!endfunction

% Frames of P points seen by random cameras, with about a fifth of the
% points missing and frame 3 missing every point.
%!function [W, cameraRows, basis, T] = sequence (P, F, K)
%!  basis = randn (3, P, K + 1);
%!  cameraRows = zeros (2 * F, 3);
%!  T = randn (2, F);
%!  W = zeros (2, P, F);
%!  for f = 1:F
%!    [R, ~] = qr (randn (3));
%!    cameraRows([f, F + f], :) = R(1:2, :);
%!    shape = basis(:, :, 1) + reshape (reshape (basis(:, :, 2:end), 3 * P, K) * randn (K, 1), 3, P);
%!    W(:, :, f) = R(1:2, :) * shape + T(:, f) + 0.1 * randn (2, P);
%!  endfor
%!  gone = rand (1, P, F) < 0.2;
%!  W(1, gone) = NaN;
%!  W(2, 1:2:end) = NaN;          # only one coordinate of some points
%!  W(:, :, 3) = NaN;
%!endfunction

%!shared W, cameraRows, basis, T
%! rand ("state", 5); randn ("state", 5);
%! [W, cameraRows, basis, T] = sequence (12, 4, 3);

% Against the dense evaluation, with missing points and a frame seeing none.
%!test
%! [mu, E, e, filled] = modePosterior (W, cameraRows, basis, 0.3, T);
%! [mu0, E0, e0, filled0] = densePosterior (W, cameraRows, basis, 0.3, T);
%! assert (mu, mu0, 1e-12 * max (1, norm (mu0(:), Inf)));
%! assert (E, E0, 1e-12 * max (1, norm (E0(:), Inf)));
%! assert (e, e0, 1e-10 * max (e0));
%! assert (filled, filled0, 1e-12 * norm (filled0(:), Inf));
%! assert (mu(:, 3), zeros (3, 1));
%! assert (E(7:9, :), eye (3));
%! assert (e(3), 0);
%!test
%! for K = [0, 1, 5]
%!   [Wk, cameraRowsK, basisK, TK] = sequence (9, 5, K);
%!   [mu, E, e, filled] = modePosterior (Wk, cameraRowsK, basisK, 0.05, TK);
%!   [mu0, E0, e0, filled0] = densePosterior (Wk, cameraRowsK, basisK, 0.05, TK);
%!   assert (size (mu), [K, 5]);
%!   assert (size (E), [5 * K, K]);
%!   assert (mu, mu0, 1e-11 * max (1, norm (mu0(:), Inf)));
%!   assert (E, E0, 1e-11 * max (1, norm (E0(:), Inf)));
%!   assert (e, e0, 1e-10 * max (e0));
%!   assert (filled, filled0, 1e-12 * norm (filled0(:), Inf));
%! endfor

% The log-likelihood against the dense Gaussian of the observed entries,
% with missing points, a frame seeing none, K = 0; NaN from a troubled frame.
%!test
%! [mu, E, e, filled, ll] = modePosterior (W, cameraRows, basis, 0.3, T);
%! ll0 = denseLogLikelihood (W, cameraRows, basis, 0.3, T, 0);
%! assert (ll, ll0, 1e-9 * abs (ll0));
%! [Wk, cameraRowsK, basisK, TK] = sequence (6, 3, 0);
%! [mu, E, e, filled, llk] = modePosterior (Wk, cameraRowsK, basisK, 0.05, TK);
%! assert (llk, denseLogLikelihood (Wk, cameraRowsK, basisK, 0.05, TK, 0), 1e-9 * abs (llk));
%! [mu, E, e, filled, ll3] = modePosterior (W(:, :, 3), cameraRows([3, 7], :), basis, 0.3, T(:, 3));
%! assert (ll3, 0);
%! bad = cameraRows; bad(2, 3) = NaN;
%! [mu, E, e, filled, lln] = modePosterior (W, bad, basis, 0.3, T);
%! assert (isnan (lln));

% One frame as a 2 x P matrix; no frames; no points.
%!test
%! [mu, E, e, filled] = modePosterior (W(:, :, 1), cameraRows([1, 5], :), basis, 0.3, T(:, 1));
%! [mu0, E0, e0, filled0] = densePosterior (W(:, :, 1), cameraRows([1, 5], :), basis, 0.3, T(:, 1));
%! assert (mu, mu0, 1e-12 * max (1, norm (mu0, Inf)));
%! assert (E, E0, 1e-12 * max (1, norm (E0(:), Inf)));
%! assert (size (filled), [2, 12]);
%!test
%! [mu, E, e, filled] = modePosterior (zeros (2, 4, 0), zeros (0, 3), zeros (3, 4, 3), 1, zeros (2, 0));
%! assert (size (mu), [2, 0]);
%! assert (size (E), [0, 2]);
%! assert (size (e), [1, 0]);
%! assert (size (filled), [2, 4, 0]);
%!test
%! [mu, E, e, filled] = modePosterior (zeros (2, 0, 2), cameraRows(1:4, :), zeros (3, 0, 2), 1, T(:, 1:2));
%! assert (mu, [0, 0]);
%! assert (E, [1; 1]);
%! assert (e, [0, 0]);
%! assert (size (filled), [2, 0, 2]);

% The outputs asked for are those of the full call.
%!test
%! [mu, E, e, filled] = modePosterior (W, cameraRows, basis, 0.3, T);
%! assert (modePosterior (W, cameraRows, basis, 0.3, T), mu);
%! [mu2, E2] = modePosterior (W, cameraRows, basis, 0.3, T);
%! assert (mu2, mu); assert (E2, E);
%! [mu3, E3, e3] = modePosterior (W, cameraRows, basis, 0.3, T);
%! assert (e3, e);
%! modePosterior (W, cameraRows, basis, 0.3, T);
%! assert (ans, mu);

% Complex inputs are read by their real part; inputs after the fifth are ignored.
%!test
%! [mu, E, e, filled] = modePosterior (W, cameraRows, basis, 0.3, T);
%! [muc, Ec, ec, filledc] = modePosterior (complex (W, 1), complex (cameraRows, 2), complex (basis, -1), ...
%!                                          complex (0.3, 4), complex (T, 5), {"ignored"});
%! assert (muc, mu); assert (Ec, E); assert (ec, e); assert (filledc, filled);

% NaN in one frame's camera rows reaches that frame only.
%!test
%! [mu, E, e] = modePosterior (W, cameraRows, basis, 0.3, T);
%! bad = cameraRows; bad(2, 3) = NaN;
%! [mun, En, en] = modePosterior (W, bad, basis, 0.3, T);
%! assert (all (isnan (mun(:, 2))) && all (isnan (En(4:6, :)(:))) && isnan (en(2)));
%! assert (mun(:, [1, 4]), mu(:, [1, 4]));
%! assert (en([1, 3, 4]), e([1, 3, 4]));

% Errors and their identifiers
%!error id=modePosterior:notEnoughInputs modePosterior ()
%!error id=modePosterior:notEnoughInputs modePosterior (W, cameraRows, basis, 0.3)
%!error id=modePosterior:tooManyOutputs [a, b, c, d, e, f] = modePosterior (W, cameraRows, basis, 0.3, T)
%!error id=modePosterior:invalidInput modePosterior (single (W), cameraRows, basis, 0.3, T)
%!error id=modePosterior:invalidInput modePosterior (W, int32 (cameraRows), basis, 0.3, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis > 0, 0.3, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, "a", T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, 0.3, {T})
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, struct ("s", 0.3), T)
%!error id=modePosterior:invalidInput modePosterior (sparse (W(:, :, 1)), cameraRows, basis, 0.3, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, 0, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, -1, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, NaN, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, Inf, T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, [0.3, 0.3], T)
%!error id=modePosterior:invalidInput modePosterior (W, cameraRows, basis, [], T)
%!error id=modePosterior:invalidShape modePosterior (zeros (3, 12, 4), cameraRows, basis, 0.3, T)
%!error id=modePosterior:invalidShape modePosterior ([], cameraRows, basis, 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (zeros (2, 12, 4, 2), cameraRows, basis, 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows(1:7, :), basis, 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows', basis, 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows, basis(:, 1:11, :), 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows, basis(1:2, :, :), 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows, zeros (3, 12, 0), 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows, zeros (3, 12, 2, 2), 0.3, T)
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows, basis, 0.3, T(:, 1:3))
%!error id=modePosterior:invalidShape modePosterior (W, cameraRows, basis, 0.3, T')

% Messages name the argument and give the expected and actual sizes.
%!test
%! cases = {
%!   {W, cameraRows(1:7, :), basis, 0.3, T}, "modePosterior:invalidShape", "cameraRows must be 2F x 3 = 8 x 3 for F = 4; it is 7 x 3.";
%!   {W, cameraRows, basis(:, 1:11, :), 0.3, T}, "modePosterior:invalidShape", "basis must be 3 x P x (K+1) for P = 12";
%!   {W, cameraRows, basis, 0.3, T(:, 1:3)}, "modePosterior:invalidShape", "translations must be 2 x F = 2 x 4; it is 2 x 3.";
%!   {single(W), cameraRows, basis, 0.3, T}, "modePosterior:invalidInput", "W must be a full double array, not single.";
%!   {W, cameraRows, basis, -2, T}, "modePosterior:invalidInput", "noiseVariance must be a positive finite scalar; it is -2.";
%!   {[W(:, 1:4, :), -Inf(2, 1, 4), W(:, 6:end, :)], cameraRows, basis, 0.3, T}, "modePosterior:invalidInput", "W(1,5,1) is -Inf.";
%! };
%! for i = 1:rows (cases)
%!   try
%!     modePosterior (cases{i, 1}{:});
%!     error ("no error raised");
%!   catch err
%!     assert (err.identifier, cases{i, 2});
%!     assert (! isempty (strfind (err.message, cases{i, 3})), err.message);
%!   end_try_catch
%! endfor
