% modeSmoother  Joint posterior of all frames' mode coefficients under a temporal prior, and the completed tracks.
%
%   coeffMeans = modeSmoother(W, cameraRows, basis, noiseVariance, translations, a)
%   [coeffMeans, coeffMoments, residuals, filled, lagMoments, logLikelihood] = modeSmoother(W, cameraRows, basis, noiseVariance, translations, a)
%
% The frame model is modePosterior's: frame f sees P points through an
% orthographic camera with rotation rows R_f (2 x 3) and translation t_f,
%
%   W(:,p,f) = R_f * (H0(:,p) + sum_k z_fk Hk(:,p)) + t_f + noise
%
% with white noise of variance noiseVariance on every coordinate, and a NaN
% in either coordinate of W(:,p,f) marks point p as not observed in frame f.
% The coefficients, though, follow one another in time (a stationary
% first-order Gauss-Markov chain, each z_f N(0, I) on its own):
%
%   z_1 ~ N(0, I),   z_f = a z_(f-1) + e_f,   e_f ~ N(0, (1 - a^2) I),   0 <= a < 1
%
% modeSmoother returns the exact posterior of every z_f given the observed
% points of all frames, by a Kalman filter forward over the frames and a
% Rauch-Tung-Striebel smoother back (Cholesky factors, no explicit
% inverse).  With mu_f and Sigma_f the posterior mean and covariance of z_f,
% and M_f, r_f as in modePosterior (over frame f's observed points):
%
%   E[z z']_f = Sigma_f + mu_f mu_f'
%   e_f       = ||r_f - M_f mu_f||^2 + trace(M_f' M_f Sigma_f)
%
% a = 0 is modePosterior's independent prior, and its answer to rounding.
% A frame with no observed point adds nothing: its posterior is the chain's
% prediction from its neighbours (e = 0).
%
% The log-likelihood, log p(W | cameraRows, basis, noiseVariance,
% translations, a), is the exact log density of the observed coordinates
% with the coefficients integrated out (missing entries left out, not
% filled), from the filter's prediction-error decomposition: with m_f, P_f
% the mean and covariance of z_f predicted from frames 1..f-1, frame f's
% observed r_f are N(M_f m_f, noiseVariance I + M_f P_f M_f'), and
%
%   logLikelihood = sum_f log N(r_f; M_f m_f, noiseVariance I + M_f P_f M_f')
%
% (natural log, with the -n_f/2 log(2 pi) terms), each term from the K x K
% Cholesky factors the forward pass forms (determinant lemma and Woodbury's
% identity), never the n x n covariance.  A frame with no observed point
% adds 0; a = 0 gives modePosterior's logLikelihood to rounding.
%
% Inputs (real double arrays; a complex one is read by its real part; inputs
% after the sixth are ignored):
%   W, cameraRows, basis, noiseVariance, translations   as for modePosterior
%   a              scalar       the correlation of consecutive frames'
%                               coefficients, 0 <= a < 1
%
% Outputs (only those asked for are made):
%   coeffMeans    K x F      mu_f in column f
%   coeffMoments  F*K x K    E[z z']_f in rows (f-1)*K+1 .. f*K (basisSolve's
%                            layout); exactly symmetric
%   residuals     1 x F      e_f, the expected squared residual of frame f
%                            over its observed entries
%   filled        2 x P x F  W(:,p,f) - t_f where observed; where not, the
%                            prediction R_f (H0(:,p) + sum_k mu_fk Hk(:,p))
%   lagMoments    K x K      sum over f = 2..F of E[z_f z_(f-1)'] =
%                            Cov(z_f, z_(f-1)) + mu_f mu_(f-1)'; zeros for
%                            F < 2.  With the coeffMoments of frames
%                            1..F-1 and 2..F it gives the expected log
%                            prior for an update of a (see the example).
%   logLikelihood  scalar    log p(W | cameraRows, basis, noiseVariance,
%                            translations, a), the log density of all
%                            observed coordinates; 0 when none is observed
% For K = 0, coeffMeans is 0 x F, coeffMoments and lagMoments 0 x 0.
%
% Numerical trouble: NaN or Inf in cameraRows, basis or translations is not
% an error.  With a = 0 it reaches only the frames it reaches in
% modePosterior.  With a > 0 the chain carries it to every frame: NaN or
% Inf in one frame's camera rows or translation, or in a basis entry of a
% point some frame observes, makes coeffMeans and coeffMoments of every
% frame NaN, the residual of every frame that observes a point NaN, and
% lagMoments and logLikelihood NaN; filled is then NaN wherever it is
% predicted, while observed entries stay W(:,p,f) - t_f (NaN or Inf only
% where t_f is).  A basis entry of a point no frame observes reaches only
% that point's filled entries.  A noiseVariance so small that
% M_f' M_f / noiseVariance overflows has the same effect as trouble in
% that frame.
%
% Errors (identifier modeSmoother:<kind>; catch them with try/catch):
%   modeSmoother:notEnoughInputs  fewer than six inputs
%   modeSmoother:tooManyOutputs   more than six outputs requested
%   modeSmoother:invalidInput     as modePosterior's; a not a full double
%                                 array, or not one value with 0 <= a < 1
%   modeSmoother:invalidShape     as modePosterior's
%   modeSmoother:tooLarge         as modePosterior's, or working memory
%                                 beyond the address space
%   modeSmoother:outOfMemory      an output or the working memory
%                                 (F(K + 2K^2) + 2P(K+1) + 8K^2 + 4K doubles)
%                                 could not be allocated; the message gives
%                                 the bytes
%
% Example: coefficients that drift slowly over 40 frames, point 3 unseen in frames 10 to 20.
%   randn('state', 1);
%   P = 20; F = 40; K = 2; a = 0.95;
%   basis = randn(3, P, K + 1);
%   z = zeros(K, F); z(:, 1) = randn(K, 1);
%   for f = 2:F
%     z(:, f) = a * z(:, f - 1) + sqrt(1 - a^2) * randn(K, 1);
%   end
%   cameraRows = zeros(2 * F, 3); translations = randn(2, F); W = zeros(2, P, F);
%   for f = 1:F
%     [R, ~] = qr(randn(3));
%     cameraRows([f, F + f], :) = R(1:2, :);
%     shape = basis(:, :, 1) + reshape(reshape(basis(:, :, 2:end), 3 * P, K) * z(:, f), 3, P);
%     W(:, :, f) = R(1:2, :) * shape + repmat(translations(:, f), 1, P) + randn(2, P);
%   end
%   W(:, 3, 10:20) = NaN;
%   [mu, moments, residuals, filled, lag] = modeSmoother(W, cameraRows, basis, 1, translations, a);
%   [mu0, moments0] = modePosterior(W, cameraRows, basis, 1, translations);
%   [norm(mu - z, 'fro'), norm(mu0 - z, 'fro')]     % the smoother is closer to z
%   aEstimate = trace(lag) / trace(sum(reshape(moments(1:(F - 1) * K, :)', K, K, F - 1), 3))
%
% See also modePosterior, basisSolve, rotationSweep, reconstructShape.

% This file holds the help text and the tests; the compiled module
% modeSmoother.mex beside it takes precedence when the function is called.

% The joint posterior of all frames, solved densely: the chain prior's
% precision built from its densities, plus each frame's M'M / s2, inverted
% with inv; the mean with A\b; e from its expanded form.
%!function [mu, E, e, filled, lag] = denseJoint (W, cameraRows, basis, s2, T, a)
%!  P = size (W, 2); F = size (W, 3); K = size (basis, 3) - 1;
%!  q = 1 - a^2;
%!  A = zeros (F * K); b = zeros (F * K, 1);
%!  blk = @(f) (f - 1) * K + (1:K);
%!  if (F > 0)
%!    A(blk (1), blk (1)) += eye (K);
%!  endif
%!  for f = 2:F
%!    A(blk (f), blk (f)) += eye (K) / q;
%!    A(blk (f - 1), blk (f - 1)) += a^2 / q * eye (K);
%!    A(blk (f), blk (f - 1)) -= a / q * eye (K);
%!    A(blk (f - 1), blk (f)) -= a / q * eye (K);
%!  endfor
%!  Ms = cell (1, F); rs = cell (1, F); seens = cell (1, F);
%!  for f = 1:F
%!    R = cameraRows([f, F + f], :);
%!    seen = find (all (! isnan (W(:, :, f)), 1));
%!    M = zeros (2 * numel (seen), K); r = zeros (2 * numel (seen), 1);
%!    for j = 1:numel (seen)
%!      p = seen(j);
%!      r(2 * j - 1 : 2 * j) = W(:, p, f) - T(:, f) - R * basis(:, p, 1);
%!      for k = 1:K
%!        M(2 * j - 1 : 2 * j, k) = R * basis(:, p, k + 1);
%!      endfor
%!    endfor
%!    A(blk (f), blk (f)) += M' * M / s2;
%!    b(blk (f)) += M' * r / s2;
%!    Ms{f} = M; rs{f} = r; seens{f} = seen;
%!  endfor
%!  C = inv (A);
%!  m = A \ b;
%!  mu = reshape (m, K, F); E = zeros (F * K, K); e = zeros (1, F); filled = zeros (2, P, F); lag = zeros (K);
%!  for f = 1:F
%!    Ezz = C(blk (f), blk (f)) + mu(:, f) * mu(:, f)';
%!    E(blk (f), :) = Ezz;
%!    M = Ms{f}; r = rs{f};
%!    e(f) = r' * r - 2 * r' * M * mu(:, f) + trace (M' * M * Ezz);
%!    if (f > 1)
%!      lag += C(blk (f), blk (f - 1)) + mu(:, f) * mu(:, f - 1)';
%!    endif
%!    R = cameraRows([f, F + f], :);
%!    for p = 1:P
%!      if (any (seens{f} == p))
%!        filled(:, p, f) = W(:, p, f) - T(:, f);
%!      else
%!        filled(:, p, f) = R * (basis(:, p, 1) + reshape (basis(:, p, 2:end), 3, K) * mu(:, f));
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

% Frames of P points seen by random cameras, about a fifth of the points
% missing and frame 3 missing every point.
%!function [W, cameraRows, basis, T] = sequence (P, F, K)
%!  basis = randn (3, P, K + 1);
%!  cameraRows = zeros (2 * F, 3);
%!  T = randn (2, F);
%!  W = zeros (2, P, F);
%!  for f = 1:F
%!    [R, ~] = qr (randn (3));
%!    cameraRows([f, F + f], :) = R(1:2, :);
%!    shape = basis(:, :, 1) + reshape (reshape (basis(:, :, 2:end), 3 * P, K) * randn (K, 1), 3, P);
%!    W(:, :, f) = R(1:2, :) * shape + T(:, f) + 0.3 * randn (2, P);
%!  endfor
%!  W(1, rand (1, P, F) < 0.2) = NaN;
%!  W(:, :, 3) = NaN;
%!endfunction

%!shared W, cameraRows, basis, T
%! rand ("state", 7); randn ("state", 7);
%! [W, cameraRows, basis, T] = sequence (6, 5, 2);

% a = 0 is modePosterior, with the lag moments of independent frames.
%!test
%! [mu, E, e, filled, lag] = modeSmoother (W, cameraRows, basis, 0.3, T, 0);
%! [mu0, E0, e0, filled0] = modePosterior (W, cameraRows, basis, 0.3, T);
%! assert (mu, mu0, 1e-13 * max (1, norm (mu0(:), Inf)));
%! assert (E, E0, 1e-13 * max (1, norm (E0(:), Inf)));
%! assert (e, e0, 1e-12 * max (e0));
%! assert (filled, filled0, 1e-13 * norm (filled0(:), Inf));
%! assert (lag, mu0(:, 2:end) * mu0(:, 1:end-1)', 1e-13 * max (1, norm (mu0(:), Inf))^2);

% a > 0 against the dense joint posterior, with missing points and a frame seeing none.
%!test
%! for a = [0.5, 0.9, 0.999]
%!   [mu, E, e, filled, lag] = modeSmoother (W, cameraRows, basis, 0.3, T, a);
%!   [mu0, E0, e0, filled0, lag0] = denseJoint (W, cameraRows, basis, 0.3, T, a);
%!   assert (mu, mu0, 1e-10 * max (1, norm (mu0(:), Inf)));
%!   assert (E, E0, 1e-10 * max (1, norm (E0(:), Inf)));
%!   assert (e, e0, 1e-9 * max (e0));
%!   assert (filled, filled0, 1e-11 * norm (filled0(:), Inf));
%!   assert (lag, lag0, 1e-10 * max (1, norm (lag0(:), Inf)));
%!   for f = 1:5
%!     Ef = E(2 * f - 1 : 2 * f, :);
%!     assert (Ef, Ef');
%!   endfor
%! endfor

% The log-likelihood against the dense Gaussian of the observed entries,
% with missing points and a frame seeing none; a = 0 is modePosterior's.
%!test
%! for a = [0, 0.6]
%!   [mu, E, e, filled, lag, ll] = modeSmoother (W, cameraRows, basis, 0.3, T, a);
%!   ll0 = denseLogLikelihood (W, cameraRows, basis, 0.3, T, a);
%!   assert (ll, ll0, 1e-9 * abs (ll0));
%! endfor
%! [mu0, E0, e0, filled0, ll0] = modePosterior (W, cameraRows, basis, 0.3, T);
%! [mu, E, e, filled, lag, ll] = modeSmoother (W, cameraRows, basis, 0.3, T, 0);
%! assert (ll, ll0, 1e-12 * abs (ll0));
%! [mu, E, e, filled, lag, ll06] = modeSmoother (W, cameraRows, basis, 0.3, T, 0.6);
%! assert (abs (ll06 - ll) > 1e-6 * abs (ll));

% No modes; one frame; no frames.
%!test
%! [Wk, cameraRowsK, basisK, TK] = sequence (5, 4, 0);
%! [mu, E, e, filled, lag] = modeSmoother (Wk, cameraRowsK, basisK, 0.1, TK, 0.9);
%! assert (size (mu), [0, 4]); assert (size (E), [0, 0]); assert (size (lag), [0, 0]);
%! [mu0, E0, e0, filled0] = modePosterior (Wk, cameraRowsK, basisK, 0.1, TK);
%! assert (e, e0, 1e-12 * max (e0)); assert (filled, filled0);
%!test
%! [mu, E, e, filled, lag] = modeSmoother (W(:, :, 1), cameraRows([1, 6], :), basis, 0.3, T(:, 1), 0.9);
%! [mu0, E0] = modePosterior (W(:, :, 1), cameraRows([1, 6], :), basis, 0.3, T(:, 1));
%! assert (mu, mu0, 1e-13); assert (E, E0, 1e-13); assert (lag, zeros (2));
%!test
%! [mu, E, e, filled, lag] = modeSmoother (zeros (2, 4, 0), zeros (0, 3), zeros (3, 4, 3), 1, zeros (2, 0), 0.5);
%! assert (size (mu), [2, 0]); assert (size (E), [0, 2]); assert (size (e), [1, 0]);
%! assert (size (filled), [2, 4, 0]); assert (lag, zeros (2));

% The outputs asked for are those of the full call; complex inputs are read
% by their real part, inputs after the sixth are ignored.
%!test
%! [mu, E, e, filled, lag] = modeSmoother (W, cameraRows, basis, 0.3, T, 0.8);
%! assert (modeSmoother (W, cameraRows, basis, 0.3, T, 0.8), mu);
%! [mu2, E2, e2] = modeSmoother (W, cameraRows, basis, 0.3, T, 0.8);
%! assert (E2, E); assert (e2, e);
%! [muc, Ec, ec, filledc, lagc] = modeSmoother (complex (W, 1), complex (cameraRows, 2), complex (basis, -1), ...
%!                                              complex (0.3, 4), complex (T, 5), complex (0.8, 3), {"ignored"});
%! assert (muc, mu); assert (Ec, E); assert (ec, e); assert (filledc, filled); assert (lagc, lag);

% With a > 0, NaN in one frame's camera rows reaches every frame.
%!test
%! bad = cameraRows; bad(2, 3) = NaN;
%! [mu, E, e, filled, lag] = modeSmoother (W, bad, basis, 0.3, T, 0.9);
%! assert (all (isnan (mu(:))) && all (isnan (E(:))) && all (isnan (e([1, 2, 4, 5]))) && all (isnan (lag(:))));
%! assert (e(3), 0);                # frame 3 observes nothing
%! [mu0, E0, e0] = modeSmoother (W, bad, basis, 0.3, T, 0);
%! [mu1, E1, e1] = modePosterior (W, bad, basis, 0.3, T);
%! assert (isequaln (isnan (mu0), isnan (mu1)) && isequaln (isnan (e0), isnan (e1)));

% Errors and their identifiers
%!error id=modeSmoother:notEnoughInputs modeSmoother ()
%!error id=modeSmoother:notEnoughInputs modeSmoother (W, cameraRows, basis, 0.3, T)
%!error id=modeSmoother:tooManyOutputs [a, b, c, d, e, f, g] = modeSmoother (W, cameraRows, basis, 0.3, T, 0.5)
%!error id=modeSmoother:invalidInput modeSmoother (single (W), cameraRows, basis, 0.3, T, 0.5)
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0, T, 0.5)
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, "a")
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, int8 (0))
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, -0.1)
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, 1)
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, NaN)
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, [0.5, 0.5])
%!error id=modeSmoother:invalidInput modeSmoother (W, cameraRows, basis, 0.3, T, [])
%!error id=modeSmoother:invalidShape modeSmoother (zeros (3, 6, 5), cameraRows, basis, 0.3, T, 0.5)
%!error id=modeSmoother:invalidShape modeSmoother (W, cameraRows(1:7, :), basis, 0.3, T, 0.5)
%!error id=modeSmoother:invalidShape modeSmoother (W, cameraRows, basis(:, 1:5, :), 0.3, T, 0.5)
%!error id=modeSmoother:invalidShape modeSmoother (W, cameraRows, basis, 0.3, T(:, 1:3), 0.5)

% Messages name the argument.
%!test
%! cases = {
%!   {W, cameraRows, basis, 0.3, T, 1.5}, "modeSmoother:invalidInput", "a must be a scalar with 0 <= a < 1; it is 1.5.";
%!   {W, cameraRows, basis, 0.3, T, [1, 2]}, "modeSmoother:invalidInput", "a must be a scalar with 0 <= a < 1; it holds 2 values.";
%!   {W, cameraRows(1:7, :), basis, 0.3, T, 0.5}, "modeSmoother:invalidShape", "cameraRows must be 2F x 3 = 10 x 3 for F = 5; it is 7 x 3.";
%! };
%! for i = 1:rows (cases)
%!   try
%!     modeSmoother (cases{i, 1}{:});
%!     error ("no error raised");
%!   catch err
%!     assert (err.identifier, cases{i, 2});
%!     assert (! isempty (strfind (err.message, cases{i, 3})), err.message);
%!   end_try_catch
%! endfor
