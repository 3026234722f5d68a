% shapeStdLaplaceTest: info.shapeStd against a dense Laplace approximation
% of the fit (tests/toolbox/private/laplaceShapeStd.m) on small synthetic
% bodies: the Hessian of -log p(W | theta) over every parameter (basis,
% rotations, translations, log s2, atanh(a)) by central differences of
% modeSmoother's log-likelihood, its pseudo-inverse without the gauge's
% null space, carried to the posterior mean shapes through their
% Jacobian, plus the coefficients' posterior; the global rotation and
% shift the gauge leaves free are projected out of the shapes' covariance
% (as aligning every draw onto the truth would). Tracks scaled by 50 so
% that a unit fault shows. compareShapeStd gives the ratios (reported over
% Laplace, RMS).
%
% Measured (a quarter turn, noise 1e-2, deformation 0.3), reported over
% Laplace:
%   K = 0,  8 points, 16 frames: RMS 1.23; x y z 1.20 1.26 1.26; per point
%     median 1.20 (10-90 % 1.15-1.33); viewing direction 0.97 (1.22
%     against Laplace's diagonal alone: the rest is the correlations
%     shapeStd does not hold), image plane 1.52
%   K = 1, 10 points, 16 frames: RMS 1.04; x y z 1.05 1.02 1.05; per point
%     1.05 (1.03-1.08); view 0.86 (1.04), image 1.22
%   K = 2, 10 points, 12 frames: RMS 1.01; x y z 1.01 1.01 1.00; per point
%     1.01 (1.00-1.03); view 0.72 (1.01), image 1.80
% With the complete-data curvature's blocks alone (before the likelihood's
% slow directions were added) they were 1.04, 0.61 and 0.29: the weak
% trades between the parameters, which the blocks miss, are what Laplace's
% covariance is made of with modes.
% The null space is the gauge's and no more in every case: 6 directions
% (the global rotation of the shapes against the cameras, the mean shape's
% shift against the translations), 7 at K = 2 (the modes' mixing), at
% scaled eigenvalues below 4e-8 of the largest; the next, weak but not
% the gauge's, at 6e-6 (K = 1) and 4e-6 (K = 2). Every ratio must lie
% within a factor 2, which catches: a unit fault (a factor of 50, or a
% variance for a deviation: 1e-3 and below), a missing basis part (the
% coefficients' part alone is 0.23 of Laplace's at K = 1, 0.03 at K = 2;
% none at K = 0), missing slow directions (0.29 at K = 2). They do not catch a missing coefficients' part
% (at most 0.23 of Laplace's), nor a frame fault that only swaps
% coordinates; the Hessian's checks (a maximum to 1e-2 nats, steps that
% agree to 1e-4, the null space the gauge's) are what keep the oracle
% itself honest.
%
% Each row: K, the body's modes, points, frames and the range asserted for
% every ratio (RMS: overall and per coordinate).
cases = {
  % K  modes  points  frames  range
  0,   0,     8,      16,     [0.5, 2]
  1,   1,     10,     16,     [0.5, 2]
  2,   2,     10,     12,     [0.5, 2]
};
scaleW = 50;
failures = {};
for c = 1:size(cases, 1)
  [K, modes, P, F, range] = cases{c, :};
  W = scaleW * syntheticTracks('Points', P, 'Frames', F, 'Modes', modes, 'Deformation', 0.3 * (modes > 0), ...
                               'Turn', pi / 2, 'Noise', 1e-2);
  [shapes, info] = reconstructShape(W, K, 'ObjectFrame', 'model', 'Display', 'off');
  laplace = laplaceShapeStd(W, info);
  ratios = compareShapeStd(info.shapeStd, laplace);
  name = sprintf('K = %d (%d points, %d frames)', K, P, F);
  fprintf(['%s: %d parameters, %d evaluations; null space %d (gauge %d, angle %.2g, gap %.3g), ', ...
           'Newton gain %.2g nats, step change %.2g\n'], name, laplace.parameters, laplace.evaluations, ...
          laplace.nullDimension, laplace.gaugeDimension, laplace.nullAngle, laplace.gap, laplace.newtonGain, ...
          laplace.stepChange);
  fprintf('  eigenvalues (scaled, over the largest): %s\n', mat2str(laplace.eigenvalues(1:min(end, laplace.gaugeDimension + 4))' / laplace.eigenvalues(end), 3));
  coefficientShare = sqrt(sum(laplace.coefficientStd(:) .^ 2) / sum(laplace.std(:) .^ 2));
  fprintf(['  reported over Laplace: RMS %.3g, x y z %s, per point median %.3g (10-90 %% %.3g-%.3g), ', ...
           'view %.3g (%.3g against the diagonal), image %.3g; coefficients'' part %.3g of Laplace''s\n'], ...
          ratios.rms, mat2str(ratios.perCoordinate, 3), ratios.perPoint, ratios.view, ratios.viewDiagonal, ...
          ratios.image, coefficientShare);

  % The layouts: modeSmoother at the fit is the fit.
  if abs(laplace.logLikelihood - info.logLikelihood) > 1e-8 * abs(info.logLikelihood)
    failures{end + 1} = sprintf('%s: log-likelihood %.12g, the fit''s %.12g', name, laplace.logLikelihood, ...
                                info.logLikelihood); %#ok<SAGROW>
  end
  if max(abs(laplace.coefficients(:) - info.coefficients(:))) > 1e-8 * max(1, max(abs(info.coefficients(:))))
    failures{end + 1} = sprintf('%s: coefficients differ from the fit''s', name); %#ok<SAGROW>
  end
  % The Hessian: a maximum, steps that agree, and a null space that is the
  % gauge's and no more.
  if ~(laplace.newtonGain < 1e-2)
    failures{end + 1} = sprintf('%s: a Newton step would gain %.3g nats; no maximum', name, laplace.newtonGain); %#ok<SAGROW>
  end
  if ~(laplace.stepChange < 1e-4)
    failures{end + 1} = sprintf('%s: the Hessian changes by %.3g with the steps doubled', name, laplace.stepChange); %#ok<SAGROW>
  end
  if laplace.gaugeDimension ~= 6 + K * (K - 1) / 2 || laplace.nullDimension ~= laplace.gaugeDimension || ...
     ~(laplace.nullAngle < 1e-2) || ~(laplace.gap > 30)
    failures{end + 1} = sprintf('%s: null space %d, gauge %d, angle %.3g, gap %.3g', name, laplace.nullDimension, ...
                                laplace.gaugeDimension, laplace.nullAngle, laplace.gap); %#ok<SAGROW>
  end
  % The reported deviation: finite, positive, and near Laplace's.
  if ~isequal(size(info.shapeStd), [3, P, F]) || ~all(isfinite(info.shapeStd(:)) & info.shapeStd(:) > 0)
    failures{end + 1} = sprintf('%s: shapeStd not finite and positive, or not 3 x P x F', name); %#ok<SAGROW>
  end
  measured = [ratios.rms, ratios.perCoordinate];
  if ~all(measured >= range(1) & measured <= range(2))
    failures{end + 1} = sprintf('%s: reported over Laplace %s, outside [%g, %g]', name, mat2str(measured, 3), ...
                                range(1), range(2)); %#ok<SAGROW>
  end
end
if ~isempty(failures)
  error('shapeStdLaplaceTest:failed', '%s', strjoin(failures, sprintf('\n')));
end
disp('shapeStdLaplaceTest: passed');
