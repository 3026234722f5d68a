function [shapes, info] = reconstructShape(W, K, varargin)
%RECONSTRUCTSHAPE  Deforming 3-D shape and camera motion from 2-D tracks.
%   SHAPES = RECONSTRUCTSHAPE(W, K) reconstructs the 3-D shape of every frame
%   of a deforming object from its tracked 2-D points, seen by an
%   orthographic camera, with a mean shape and K deformation modes.
%   [SHAPES, INFO] = RECONSTRUCTSHAPE(W, K, Name, Value, ...) sets options
%   and returns the camera motion, the shape basis and the fit.
%
%   Inputs:
%     W   2 x P x F image points, W(:, p, f) = point p in frame f; or
%         2F x P with frame f in rows 2f-1 and 2f. Any units and any scale;
%         the tracks need not be centred (each frame's image translation is
%         estimated). NaN marks a point not seen in a frame (if either
%         coordinate is NaN, the point counts as missing in that frame).
%     K   number of deformation modes, a non-negative integer; 0 fits a
%         rigid shape. 3K may not exceed min(2F, P - 1).
%
%   Outputs:
%     SHAPES  3 x P x F, frame f's shape in W's units, centred on its
%             points' mean, in the object frame (see 'ObjectFrame'): by
%             default the frame in which the camera turns steadily, at
%             one rate about one axis (or stays at rest). The depth of an
%             orthographic reconstruction is defined only up to a mirror
%             image: SHAPES may be the reflection of the true shapes.
%     INFO    struct with fields
%       quaternions    4 x F camera rotations, scalar part first, unit length
%                      (the camera rows of frame f are the first two rows of
%                      its rotation matrix)
%       translations   2 x F image translation of every frame
%       basis          3 x P x (K+1): mean shape, then the K modes
%       coefficients   K x F posterior means of the mode coefficients;
%                      the basis and the coefficients are in the model's
%                      frame: SHAPES(:, :, f) = frameRotations(:, :, f) *
%                      (basis(:, :, 1) + sum over k of coefficients(k, f) *
%                      basis(:, :, k + 1))
%       frameRotations 3 x 3 x F rotations G_f from the model's frame to
%                      the object frame: SHAPES(:, :, f) is G_f times the
%                      model's shape of frame f, and frame f's camera
%                      rotation (quaternions) is the model's times G_f'
%                      (the identity for 'ObjectFrame', 'model')
%       cameraTurn     3 x 1 turn of the camera per frame, a rotation
%                      vector in the shapes' frame (its norm the angle in
%                      radians, its direction the axis) of the steady
%                      camera path ('ObjectFrame', 'steadyCamera'); NaN
%                      where no steady path is used (the other frames,
%                      rigid shapes, a camera that moves unsteadily)
%       noiseVariance  image noise variance per coordinate, in W's units^2
%       whiteNoiseStd  the noise's standard deviation per coordinate (W's
%                      units) read from the part of the residual that is
%                      white in time; below sqrt(noiseVariance) where the
%                      modes leave deformation unexplained
%       temporalCoefficient  a, the learnt correlation of consecutive
%                      frames' coefficients (0 without the temporal prior)
%       logLikelihood  log p(W | the fit): the log density of W's observed
%                      entries in W's units, the mode coefficients
%                      integrated out under the fit's prior, at the
%                      returned cameras, basis, noise variance,
%                      translations and a (as modeSmoother or modePosterior
%                      give it); higher is a better fit of the same model
%       evaluations    log-likelihood and gradient evaluations of the
%                      quasi-Newton solver, all stages (0 for 'alternating')
%       gradientSize   sqrt(g' C^-1 g) at the end of the last stage, g the
%                      log-likelihood's gradient and C the fit's
%                      curvature: half its square is what a Newton step
%                      would still gain, in nats, whatever W's units (NaN
%                      for 'alternating')
%       iterations     steps of the fit, all stages (alternating steps,
%                      then quasi-Newton steps)
%       converged      true when every stage reached its maximum (see
%                      'Tolerance'), the shapes pass the depth check
%                      (depthExcess at most 1.5) and no change of the depth
%                      raises the likelihood (see depthStd)
%       history        one row per iteration: [RMS reprojection error of
%                      the observed points in W's units, noise standard
%                      deviation, the stop rule's estimated relative
%                      distance to the fixed point (see 'Tolerance'; Inf
%                      while it cannot be estimated), temporal coefficient
%                      a, number of modes, seconds]
%       path           'coarseToFine' or 'direct': which of the two ways
%                      to K was kept (the higher logLikelihood; one that fails
%                      the depth check only when both do); 'leading' when
%                      all K at once from the leading start (see 'Start')
%                      had the higher logLikelihood still; with 'Search',
%                      'depthPrior' when a way to K under a weak depth
%                      prior, whose fit then starts a last stage on the
%                      tracks alone, did better; 'cameraPrior' when, where
%                      the kept fit's cameras turned to and fro, a way to
%                      K under the camera-motion prior, released the same
%                      way, had the higher logLikelihood
%       stages         one row per mode count on the way to K: [modes, RMS,
%                      noise standard deviation, a, iterations, converged]
%       depthDetermination  how well the cameras' motion determines depth:
%                      at K = 0 the smallest over the largest eigenvalue of
%                      the mean of R_f' R_f over the frames (R_f the two
%                      camera rows): 0 for a camera that never turns
%                      relative to the object, 0.5 for viewing directions
%                      spread evenly around a circle. With modes, the same
%                      for every coordinate of the basis: the smallest over
%                      the largest eigenvalue of sum_f E[zz'] (x) R_f' R_f
%                      relative to sum_f E[zz'] (x) I, z = [1; z_f]; near 0
%                      also when the cameras turn only together with the
%                      modes' coefficients, which then explains the
%                      deformation rather than shows depth
%       depthExcess    how deep the shapes reach against their width in
%                      the images: the RMS of the centred shapes' third
%                      camera coordinate over the RMS of one image
%                      coordinate, about 1 for a body as deep as it is
%                      wide. Above 1.5 the reconstruction is flagged
%                      (reconstructShape:implausibleDepth, converged false)
%       depthStd       how well the tracks determine depth: the standard
%                      deviation of the depth along the direction the
%                      cameras see least, relative to that depth, from the
%                      log-likelihood's drop when that depth is doubled or
%                      halved and all else fitted again
%                      (log 2 / sqrt(2 drop)); Inf when a change costs
%                      nothing. Above 0.04 the depth is taken as
%                      undetermined (reconstructShape:weakMotion); when a
%                      change raises the log-likelihood by more than 1,
%                      the depth is no maximum and converged is false
%       shapeStd       3 x P x F: each point's standard deviation in 3-D
%                      from the tracks' noise, in the shapes' frame and
%                      W's units: the posterior's (the coefficients'
%                      posterior, the basis's curvature, the likelihood's
%                      slow directions found by Lanczos on its curvature,
%                      and the depth's profile, depthStd), scaled by
%                      whiteNoiseStd / sqrt(noiseVariance); Inf along a
%                      depth the tracks leave free (see
%                      docs/reconstructShape.md, "Uncertainty")
%       relativeShapeStd  its summary: the RMS of shapeStd over the RMS of
%                      the shapes
%       frameDepthStd  F x 1: how well each frame's depth is determined:
%                      the RMS over its points of their standard deviation
%                      along its camera's viewing direction, over the RMS
%                      of its shape per coordinate (Inf where the tracks
%                      leave that depth free)
%       start          'nonrigid', 'rigid', 'leading' or 'given': how the rotations
%                      started
%       startCost      the factorization start's mean corrective cost (0..1;
%                      NaN for a rigid start)
%       missing        number of (point, frame) entries that were NaN
%       timing         seconds spent: start, posterior (modeSmoother or
%                      modePosterior), basis (basisExact), rotations, total
%
%   Options (name-value, names case-insensitive):
%     'MaxIterations'  at most this many iterations at each mode count
%                      (default 20000)
%     'Tolerance'      with the quasi-Newton solver, the stage at K has
%                      converged when the shapes seen from their cameras
%                      (R_f S_f) change by less than Tolerance / 30
%                      relative to their size in each of 3 steps in a row
%                      (a stage on the way to K: its RMS), or when no step
%                      raises the log-likelihood and the gain a Newton step
%                      would still make is below 1e-6 nats. With the
%                      alternating solver, a stage has converged when its
%                      estimated distance to its fixed point stays below
%                      this (default 1e-4) at 3 checks in a row. At K the distance is that of the
%                      shapes seen from their cameras (R_f S_f, which hold
%                      all that the errors of a reconstruction measure and
%                      nothing that changes no projection), relative to
%                      their size, checked about every 50 iterations: at
%                      1e-4 the shapes' errors are settled to about 1e-4.
%                      The stages on the way to K, which only prepare the
%                      next one's start, wait for their fit: the RMS's
%                      distance relative to the RMS, checked after every
%                      iteration (every cycle with 'Acceleration'). The
%                      distance is estimated from the last two checks'
%                      changes D1 and D2 as D2 r / (1 - r), r = D2 / D1
%     'Display'        'off', 'final' (default, one line) or 'iter' (one
%                      line per iteration)
%     'Start'          'auto' (default: non-rigid factorization when K > 0,
%                      else rigid; with the quasi-Newton solver and K > 0,
%                      where the leading start's cameras differ from it,
%                      all K at once once more from the leading start,
%                      kept only if its logLikelihood is higher, INFO.path
%                      'leading'), 'nonrigid', 'rigid' or
%                      'leading': the same factorization, its column
%                      triple fitted to camera rows of unit length (not
%                      only of equal length) from the three leading
%                      singular directions (nothing random). Under strong
%                      deformation (about the body's own size) the
%                      non-rigid start can miss the true cameras where
%                      this one finds them
%     'Starts'         random starts of the non-rigid start's minimiser
%                      (default 10); the lowest is kept
%     'Seed'           seed of those starts (default 1); the host's random
%                      generators are neither used nor disturbed
%     'Quaternions'    4 x F starting rotations (scalar part first, any
%                      non-zero length, as INFO.quaternions), e.g. from
%                      another run or from a calibrated camera; the
%                      factorization is then skipped and INFO.start is 'given'
%     'CoarseToFine'   true (default): besides fitting all K modes at once,
%                      fit 1, 2, ..., K modes in turn, each stage starting
%                      from the last, and keep whichever of the two explains
%                      the tracks better (INFO.path); false: all K at once
%     'TemporalPrior'  true (default): consecutive frames' coefficients are
%                      correlated (a Gauss-Markov chain whose coefficient a is
%                      learnt); false: independent N(0, I) coefficients
%     'Solver'         'quasiNewton' (default): at every stage, 50
%                      alternating steps, then limited-memory quasi-Newton
%                      steps on the exact log-likelihood (its gradient from
%                      the coefficients' posterior moments, the fit's own
%                      curvature as the start of its memory, every tenth
%                      step followed by a move of the modes that fits the
%                      coefficients' posterior to their prior);
%                      'alternating': each part (the coefficients'
%                      posterior, the noise variance, a, the basis, the
%                      rotations, the translations) given the others, to
%                      its fixed point; slower, and it never lowers the
%                      log-likelihood
%     'Search'         false (default): no search; true: when neither way
%                      to K converges (quasi-Newton solver, no DepthPrior
%                      given), both again from their starts under the
%                      depth prior at c = 1, each then released to the
%                      tracks' own maximum, and, when 'Start' is
%                      'nonrigid' or 'rigid', all K at once from the
%                      leading start; the best is kept (INFO.path
%                      'depthPrior' or 'leading' when one of them wins).
%                      It can reach a basin both ways miss, at the cost of
%                      two or three more paths (see
%                      docs/reconstructShape.md, "Search")
%     'DepthPrior'     0 (default): none; c > 0 (quasi-Newton solver only):
%                      every point of every frame is also observed at
%                      depth 0 along its camera's viewing direction, with
%                      variance c times the tracks' in-image variance per
%                      coordinate: a weak prior that holds each frame's
%                      shape to a bounded depth where the trade of depth
%                      for turn would leave it without a maximum (a fixed
%                      camera; a deforming body fitted rigidly). INFO's
%                      logLikelihood and depthStd stay the tracks' own.
%                      See docs/reconstructShape.md, "Depth prior"
%     'CameraPrior'    [] (default): no prior, but where the kept fit's
%                      cameras turn to and fro (their turn changing by
%                      0.03 to 0.5 rad from frame to frame) both ways to K
%                      run again under the prior at s = 0.03, each then
%                      released to the tracks alone, and one is kept when
%                      its logLikelihood is higher (INFO.path
%                      'cameraPrior'); 0: none, and no such path; s > 0
%                      (quasi-Newton solver only): throughout the fit, the
%                      change of the camera's turn from one frame to the
%                      next is Gaussian with standard deviation s radians
%                      about each axis, so a camera that turns steadily
%                      costs nothing and one that turns to and fro to
%                      follow the body's deformation costs much (it holds
%                      a shaking camera's shake back too). INFO's
%                      logLikelihood stays the tracks' own. See
%                      docs/reconstructShape.md, "Camera prior" and
%                      "Steady-camera path"
%     'Acceleration'   true (default): the alternating iteration (with
%                      'Solver', 'alternating', and the quasi-Newton
%                      solver's first steps) is extrapolated to
%                      reach its fixed point in fewer iterations: every 17
%                      iterations, the path of the parameters (basis,
%                      rotations, translations, noise variance, a) over two
%                      runs of 8 is extended to where it heads, and the
%                      extended point is kept after one more iteration only
%                      when it fits no worse; the stop rule then counts
%                      cycles (its checks at K every 3 cycles, those on the
%                      way after every one). false: plain iterations
%     'ObjectFrame'    'steadyCamera' (default), 'leastDeformation' or
%                      'model': the frame of SHAPES. A rotation G_f of frame
%                      f's shape can move into its camera,
%                      R_f S_f = (R_f G_f') (G_f S_f), the projection
%                      unchanged; the tracks cannot tell these frames apart.
%                      'leastDeformation' chooses the G_f in which the
%                      shapes deform least: they minimise the sum over
%                      points of each point's deformation,
%                      sqrt(sum over f of ||G_f x_fp - m_p||^2) (x_fp point
%                      p of frame f's centred shape, m_p its mean over
%                      frames), by iteratively reweighted generalized
%                      Procrustes from G_f = I. Each point counts by its
%                      norm, not its square: the points that move least (a
%                      body's rigid part) hold still, and the ones that
%                      move most do not drag the frame. Of the solutions,
%                      which differ by one rotation of the whole sequence,
%                      the one whose G_f are nearest the identity.
%                      'steadyCamera' then turns every camera onto the
%                      steady path nearest the least-deformation cameras,
%                      P_f = P_0 * expm((f - 1) * W), W the cross-product
%                      matrix of INFO.cameraTurn (least squares over frames
%                      on the 3 x 3 camera rotations), and every shape with
%                      its camera: a camera at rest, on a tripod, a rig or a
%                      turntable, turns at one rate about one axis, so the
%                      shapes come out in the world's frame, an object that
%                      leans or turns as a whole leaning or turning in
%                      them (rigid shapes, every frame's alike, are left
%                      still). The path is kept only when the
%                      least-deformation cameras stray from it, on
%                      average, by at most half the shapes' mean relative
%                      deformation ||x_f - m|| / ||m|| (a deformation can
%                      pass for a turn of about its relative size, in
%                      radians); a camera that strays further moves
%                      unsteadily, and the shapes stay in the
%                      least-deformation frame (cameraTurn NaN). Over a
%                      short stretch of path (under about a turn) part of
%                      a slow lean can pass into the path's axis and rate.
%                      'leastDeformation' alone suits a camera that moves
%                      unsteadily (held in the hand). 'model': the frame the iteration leaves the shapes
%                      in, that of the basis (G_f = I)
%     'UndeterminedDepth'  'zero' (default): when the tracks do not
%                      determine depth (the weakMotion warning), or the
%                      depth reaches far beyond what the images show (the
%                      implausibleDepth warning), every
%                      frame's shape is returned without depth along its
%                      camera's viewing direction, so that what each camera
%                      sees is kept and no depth is made up (INFO.basis and
%                      INFO.coefficients keep the estimate); 'estimated':
%                      the shapes as the iteration left them
%     'OutputFcn'      function called after every iteration as
%                      fcn(shapes, state), with state.iteration, .modes, .rms
%                      and .quaternions, shapes and cameras in the model's
%                      frame (with CoarseToFine, for the direct path's
%                      iterations first, then the other's); its output is
%                      ignored
%
%   Method: the tracks are scaled and centred. The rotations start from a
%   factorization of the tracks: a corrective matrix is sought under which
%   every frame's motion is a scaled pair of orthonormal rows, by a
%   quasi-Newton minimisation from several starts (the rigid factorization
%   when that fails or K = 0). Then, at each mode count in turn, until the
%   fit reaches its fixed point: the joint posterior of all frames' mode
%   coefficients under the temporal prior z_1 ~ N(0, I),
%   z_f = a z_(f-1) + e_f, e_f ~ N(0, (1 - a^2) I) (MODESMOOTHER; a is
%   learnt from the smoothed moments and kept at most 0.9999), the noise
%   variance, the basis by its exact minimum-norm least-squares solution
%   (BASISEXACT: depth that no camera sees comes out zero), ROTATIONSWEEP for
%   the rotations and the translations. A new mode starts as the principal
%   direction of what the shapes so far leave unexplained. Missing entries
%   are filled with the model's prediction for the basis and rotation steps
%   and are left out of everything else. Last, every frame's shape and
%   camera are turned into the object frame ('ObjectFrame'), the basis and
%   the coefficients left in the model's. Nothing is random: identical calls
%   give identical results. Everything after the parsing of the options
%   runs compiled, in one module (the toolbox's private reconstructShapeCore)
%   over the same steps.
%
%   Errors (identifiers reconstructShape:<kind>): invalidInput (W not real,
%   full and numeric, or holding Inf; K not a non-negative integer; a bad
%   option), invalidShape (W's size; fewer than 2 frames or 4 points: three
%   points always lie in a plane whose tilt no views determine),
%   tooManyModes (3K above min(2F, P - 1)), underdetermined (a frame with
%   fewer than 2 observed points or a point observed in fewer than 2
%   frames), degenerate (all points coincide in every frame, or every
%   frame's points lie on one line). Warnings: reconstructShape:notConverged
%   when a stage ends at MaxIterations; reconstructShape:implausibleDepth
%   when the shapes are far deeper than the cameras could have seen
%   (INFO.depthExcess above 1.5; INFO.converged is then false);
%   reconstructShape:weakMotion when the
%   cameras turn too little relative to the object to determine depth
%   (INFO.depthStd above 0.04): the depth of the shapes is then
%   unreliable, and is returned as 0 unless 'UndeterminedDepth' is
%   'estimated'. Tracks too
%   few or too damaged for the model warn, and INFO.converged is then
%   false: reconstructShape:fewViews when 2F < 3(K + 2) (two orthographic
%   views leave a rigid shape's depth free; each mode needs 3 more rows);
%   reconstructShape:fewPoints when P < 3K + 4 (the centred tracks' rank,
%   at most P - 1, below the 3(K + 1) of the mean shape and its modes);
%   reconstructShape:sparseTracks when entries are missing and the frames
%   average fewer than 3 observed values per parameter of a frame's
%   camera and coefficients (5 + K); reconstructShape:outlier when an
%   entry lies more than 10 times the noise level of the others (robust
%   scales of all entries, its point's and its frame's) from the fit.
%
%   Example (a shipped motion-capture sequence, in the toolbox's data folder):
%     data = load(fullfile(fileparts(which('reconstructShape')), '..', 'data', 'pickup.mat'));
%     [shapes, info] = reconstructShape(data.W, 3, 'Display', 'off');
%     e3d = reconstructionError(shapes, data.S)   % about 0.04
%     plot3(shapes(1, :, 1), shapes(2, :, 1), shapes(3, :, 1), '.');
%
%   See also ROTATIONSWEEP, BASISEXACT, MODESMOOTHER, MODEPOSTERIOR,
%   RECONSTRUCTIONERROR.

  if nargin < 2
    error('reconstructShape:notEnoughInputs', 'reconstructShape needs the tracks W and the mode count K.');
  end
  options = parseOptions(varargin);
  W = framesFromTracks(W);
  if issparse(K)
    K = full(K);                     % a sparse scalar is a number like any other
  end
  if ~isempty(options.outputFcn)
    userFcn = options.outputFcn;
    options.outputFcn = @(shapes, state) callOutputFcn(userFcn, shapes, state);
  end
  % The checks of K and of the observations, the start, the iterations, the
  % warnings and the display are the compiled module's.
  if nargout > 1
    [shapes, info] = reconstructShapeCore(W, K, options);
  else
    shapes = reconstructShapeCore(W, K, options);
  end
end

function failure = callOutputFcn(fcn, shapes, state)
% The user's output function as the compiled module calls it: an error in it
% comes back as its identifier and message, which the module raises once it
% has released its memory; empty when it returned.
  failure = [];
  try
    fcn(shapes, state);
  catch err
    failure = struct('identifier', err.identifier, 'message', err.message);
  end
end

function options = parseOptions(arguments)
% Name-value options, names case-insensitive; unknown names are errors.
  options = struct('maxIterations', 20000, 'tolerance', 1e-4, 'display', 'final', ...
                   'start', 'auto', 'starts', 10, 'seed', 1, 'outputFcn', [], 'quaternions', [], ...
                   'coarseToFine', true, 'temporalPrior', true, 'acceleration', true, ...
                   'objectFrame', 'steadyCamera', 'undeterminedDepth', 'zero', 'solver', 'quasiNewton', ...
                   'depthPrior', 0, 'cameraPrior', [], 'search', false);
  if mod(numel(arguments), 2) ~= 0
    error('reconstructShape:invalidInput', 'Options must come in name-value pairs.');
  end
  for i = 1:2:numel(arguments)
    name = arguments{i};
    value = arguments{i + 1};
    if ~ischar(name)
      error('reconstructShape:invalidInput', 'Option names must be text; argument %d is not.', i + 2);
    end
    switch lower(name)
      case 'maxiterations'
        options.maxIterations = wholeNumber(value, name, 0);
      case 'tolerance'
        if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~(value >= 0) || ~isfinite(value)
          error('reconstructShape:invalidInput', 'Tolerance must be a non-negative finite number.');
        end
        options.tolerance = double(value);
      case 'display'
        options.display = choice(value, name, {'off', 'final', 'iter'});
      case 'start'
        options.start = choice(value, name, {'auto', 'nonrigid', 'rigid', 'leading'});
      case 'starts'
        options.starts = wholeNumber(value, name, 1);
      case 'seed'
        options.seed = wholeNumber(value, name, 0);
      case 'quaternions'
        if ~isnumeric(value) || ~isreal(value) || issparse(value)
          error('reconstructShape:invalidInput', 'Quaternions must be a real 4 x F array.');
        end
        options.quaternions = double(value);
      case 'coarsetofine'
        options.coarseToFine = logicalOption(value, name);
      case 'temporalprior'
        options.temporalPrior = logicalOption(value, name);
      case 'acceleration'
        options.acceleration = logicalOption(value, name);
      case 'solver'
        options.solver = choice(value, name, {'quasiNewton', 'alternating'});
      case 'objectframe'
        options.objectFrame = choice(value, name, {'steadyCamera', 'leastDeformation', 'model'});
      case 'search'
        options.search = logicalOption(value, name);
      case 'depthprior'
        if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~(value >= 0) || ~isfinite(value)
          error('reconstructShape:invalidInput', 'DepthPrior must be a non-negative finite number.');
        end
        options.depthPrior = double(value);
      case 'cameraprior'
        if isnumeric(value) && isempty(value)
          options.cameraPrior = [];
        elseif ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~(value >= 0) || ~isfinite(value)
          error('reconstructShape:invalidInput', 'CameraPrior must be a non-negative finite number.');
        else
          options.cameraPrior = double(value);
        end
      case 'undetermineddepth'
        options.undeterminedDepth = choice(value, name, {'zero', 'estimated'});
      case 'outputfcn'
        if ~isempty(value) && ~isa(value, 'function_handle')
          error('reconstructShape:invalidInput', 'OutputFcn must be a function handle.');
        end
        options.outputFcn = value;
      otherwise
        error('reconstructShape:invalidInput', ...
              'Unknown option ''%s''; the options are MaxIterations, Tolerance, Display, Start, Starts, Seed, Quaternions, CoarseToFine, TemporalPrior, Acceleration, Solver, Search, DepthPrior, CameraPrior, ObjectFrame, UndeterminedDepth and OutputFcn.', name);
    end
  end
end

function flag = logicalOption(value, name)
  if ~(islogical(value) || isnumeric(value)) || ~isscalar(value) || ~(value == 0 || value == 1)
    error('reconstructShape:invalidInput', '%s must be true or false.', name);
  end
  flag = logical(value);
end

function n = wholeNumber(value, name, smallest)
  if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ~isfinite(value) || ...
     value ~= round(value) || value < smallest
    error('reconstructShape:invalidInput', '%s must be a whole number of at least %d.', name, smallest);
  end
  n = double(value);
end

function text = choice(value, name, allowed)
% The allowed text that value spells in any case, as allowed spells it.
  if ~ischar(value) || ~any(strcmpi(value, allowed))
    error('reconstructShape:invalidInput', '%s must be one of: %s.', name, strjoin(allowed, ', '));
  end
  text = allowed{strcmpi(value, allowed)};
end

function [W, P, F] = framesFromTracks(W)
% W as 2 x P x F doubles, from that layout or 2F x P; refuses what is not
% real, full, finite-or-NaN numbers.
  if ~isnumeric(W) || ~isreal(W) || issparse(W)
    error('reconstructShape:invalidInput', 'W must be a real, full, numeric array.');
  end
  if ndims(W) == 3 && size(W, 1) == 2
    [~, P, F] = size(W);
  elseif ismatrix(W) && mod(size(W, 1), 2) == 0 && size(W, 1) > 2
    F = size(W, 1) / 2;
    P = size(W, 2);
    W = permute(reshape(W, 2, F, P), [1, 3, 2]);
  elseif ismatrix(W) && size(W, 1) == 2
    error('reconstructShape:invalidShape', 'W must hold at least 2 frames; it holds 1.');
  else
    error('reconstructShape:invalidShape', ...
          'W must be 2 x P x F or 2F x P (frame f in rows 2f-1 and 2f); it is %s.', ...
          strjoin(arrayfun(@num2str, size(W), 'UniformOutput', false), ' x '));
  end
  W = double(W);
  if any(isinf(W(:)))
    error('reconstructShape:invalidInput', 'W must hold finite values, or NaN for a missing point; it holds Inf.');
  end
  if F < 2
    error('reconstructShape:invalidShape', 'W must hold at least 2 frames; it holds %d.', F);
  end
  % Three points always lie in a plane, and no number of orthographic views
  % determines a plane's tilt from three of its points: four is the least.
  if P < 4
    error('reconstructShape:invalidShape', 'W must hold at least 4 points; it holds %d.', P);
  end
end

%!function [W, S] = syntheticSequence(P, F, K, noise, seed)
%! % Random rotations, a random basis of K modes, N(0, I) coefficients and
%! % per-frame image offsets; W is 2 x P x F, S the true 3 x P x F shapes.
%!   randn('state', seed);
%!   H = randn(3, P, K + 1);
%!   for k = 1:K
%!     H(:, :, k + 1) = H(:, :, k + 1) / (k + 1);
%!   end
%!   W = zeros(2, P, F);
%!   S = zeros(3, P, F);
%!   for f = 1:F
%!     [R, T] = qr(randn(3));
%!     R = R * diag(sign(diag(T)));
%!     S(:, :, f) = H(:, :, 1) + reshape(reshape(H(:, :, 2:end), 3 * P, K) * randn(K, 1), 3, P);
%!     W(:, :, f) = R(1:2, :) * S(:, :, f) + repmat(randn(2, 1), 1, P) + noise * randn(2, P);
%!   end
%!endfunction

%!function [W, S] = smoothSequence(P, F, K, noise, seed)
%! % A camera turning smoothly by half a turn about a tilted axis, and
%! % coefficients that change smoothly from frame to frame.
%!   randn('state', seed);
%!   H = randn(3, P, K + 1);
%!   for k = 1:K
%!     H(:, :, k + 1) = H(:, :, k + 1) / (k + 1);
%!   end
%!   z = cumsum(randn(K, F) * 0.3, 2);
%!   z = z - repmat(mean(z, 2), 1, F);
%!   W = zeros(2, P, F);
%!   S = zeros(3, P, F);
%!   for f = 1:F
%!     t = pi * (f - 1) / (F - 1);
%!     R = [cos(t), 0, sin(t); 0, 1, 0; -sin(t), 0, cos(t)] * [1, 0, 0; 0, cos(0.3), -sin(0.3); 0, sin(0.3), cos(0.3)];
%!     S(:, :, f) = H(:, :, 1) + reshape(reshape(H(:, :, 2:end), 3 * P, K) * z(:, f), 3, P);
%!     W(:, :, f) = R(1:2, :) * S(:, :, f) + noise * randn(2, P);
%!   end
%!endfunction

%!test
%! % Noise-free tracks: the shapes come back up to a mirror image, from
%! % either layout, and identical calls give identical bits whatever the
%! % host's random generators hold.
%! [W, S] = syntheticSequence(25, 40, 2, 0, 1);
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(info.converged);
%! assert(any(strcmp(info.start, {'nonrigid', 'leading'})));
%! [lead, leadInfo] = reconstructShape(W, 2, 'Display', 'off', 'Start', 'leading');
%! assert(leadInfo.start, 'leading');
%! assert(reconstructionError(lead, S) < 1e-3);
%! assert(size(shapes), [3, 25, 40]);
%! assert(size(info.basis), [3, 25, 3]);
%! assert(size(info.quaternions), [4, 40]);
%! assert(size(info.frameRotations), [3, 3, 40]);
%! assert(any(strcmp(info.path, {'coarseToFine', 'direct', 'depthPrior', 'leading', 'cameraPrior'})));
%! assert(info.stages(end, 1), 2);
%! stacked = reshape(permute(W, [1, 3, 2]), 80, 25);
%! rand('seed', 7); randn('seed', 7); rand('state', 3);
%! again = reconstructShape(stacked, 2, 'Display', 'off');
%! assert(isequal(again, shapes));

%!function rows = cameraRowsOf(Q)
%! % The camera rows (2F x 3, modeSmoother's layout) of quaternions Q (4 x F).
%!   F = size(Q, 2);
%!   rows = zeros(2 * F, 3);
%!   for f = 1:F
%!     q = Q(:, f) / norm(Q(:, f));
%!     w = q(1); x = q(2); y = q(3); z = q(4);
%!     rows(f, :) = [w^2 + x^2 - y^2 - z^2, 2 * (x * y - w * z), 2 * (x * z + w * y)];
%!     rows(F + f, :) = [2 * (x * y + w * z), w^2 - x^2 + y^2 - z^2, 2 * (y * z - w * x)];
%!   end
%!endfunction

%!test
%! % info.logLikelihood is the posterior modules' log-likelihood of the
%! % tracks at the returned model (in the model's own frame, where the
%! % quaternions and the basis belong together), in W's units whatever
%! % their scale, under the prior the fit used, missing entries left out.
%! [W, S] = smoothSequence(12, 25, 2, 0.01, 4);
%! W(:, 3, 5) = NaN;
%! for scale = [1, 1e-3]
%!   [~, info] = reconstructShape(scale * W, 2, 'Display', 'off', 'ObjectFrame', 'model', 'MaxIterations', 200);
%!   [~, ~, ~, ~, ~, expected] = modeSmoother(scale * W, cameraRowsOf(info.quaternions), info.basis, ...
%!                                            info.noiseVariance, info.translations, info.temporalCoefficient);
%!   assert(info.logLikelihood, expected, 1e-9 * abs(expected));
%!   [~, plainInfo] = reconstructShape(scale * W, 2, 'Display', 'off', 'ObjectFrame', 'model', ...
%!                                     'TemporalPrior', false, 'MaxIterations', 200);
%!   [~, ~, ~, ~, expected] = modePosterior(scale * W, cameraRowsOf(plainInfo.quaternions), plainInfo.basis, ...
%!                                          plainInfo.noiseVariance, plainInfo.translations);
%!   assert(plainInfo.logLikelihood, expected, 1e-9 * abs(expected));
%! end

%!test
%! % The two solvers. The alternating one never lowers the log-likelihood
%! % (each of its parts maximises the expected complete-data likelihood
%! % given the others); the quasi-Newton one reaches the same maximum in far
%! % fewer steps, at least as high, and a tighter tolerance moves its shapes
%! % by less than the default tolerance. Each solver reports what it
%! % measures: evaluations and the final gradient's size for quasi-Newton,
%! % none and NaN for the alternating one.
%! [W, S] = smoothSequence(15, 40, 2, 0.02, 7);
%! L = zeros(1, 12);
%! for n = 1:12
%!   [~, info] = reconstructShape(W, 2, 'Display', 'off', 'Solver', 'alternating', 'Acceleration', false, ...
%!                                'CoarseToFine', false, 'MaxIterations', n);
%!   L(n) = info.logLikelihood;
%! end
%! assert(all(diff(L) >= -1e-9 * abs(L(end))));
%! [alt, altInfo] = reconstructShape(W, 2, 'Display', 'off', 'Solver', 'alternating');
%! [qn, qnInfo] = reconstructShape(W, 2, 'Display', 'off');
%! [tight, tightInfo] = reconstructShape(W, 2, 'Display', 'off', 'Tolerance', 1e-8);
%! assert(qnInfo.converged && tightInfo.converged);
%! assert(qnInfo.iterations < altInfo.iterations / 5);
%! assert(qnInfo.logLikelihood >= altInfo.logLikelihood - 0.05);
%! assert(tightInfo.logLikelihood >= qnInfo.logLikelihood);
%! assert(reconstructionError(alt, qn) < 1e-4);
%! assert(reconstructionError(tight, qn) < 1e-4);
%! assert(qnInfo.evaluations >= 1 && isfinite(qnInfo.gradientSize));
%! assert(altInfo.evaluations, 0);
%! assert(isnan(altInfo.gradientSize));
%! assert(isequal(reconstructShape(W, 2, 'Display', 'off', 'Solver', 'quasiNewton'), qn));

%!test
%! % Noisy tracks from a smoothly turning camera: the fit reaches the noise
%! % level, the temporal coefficient is learnt, and shapes and the returned
%! % model agree.
%! noise = 0.01;
%! [W, S] = smoothSequence(30, 60, 2, noise, 2);
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! ratio = info.history(end, 1) / noise;
%! assert(ratio > 0.8 && ratio < 1.1);
%! assert(sqrt(info.noiseVariance) / noise > 0.8 && sqrt(info.noiseVariance) / noise < 1.1);
%! assert(reconstructionError(shapes, S) < 0.02);
%! assert(info.temporalCoefficient > 0.5 && info.temporalCoefficient <= 0.9999);
%! model = reshape(reshape(info.basis, 90, 3) * [ones(1, 60); info.coefficients], 3, 30, 60);
%! for f = 1:60
%!   model(:, :, f) = info.frameRotations(:, :, f) * model(:, :, f);
%! end
%! assert(shapes, model, 1e-12);
%! assert(info.depthDetermination > 0.01);   % no weak motion: the camera turns half a turn
%! [plain, plainInfo] = reconstructShape(W, 2, 'Display', 'off', 'TemporalPrior', false, 'CoarseToFine', false);
%! assert(plainInfo.temporalCoefficient, 0);
%! assert(size(plainInfo.stages, 1), 1);
%! assert(reconstructionError(plain, S) < 0.03);

%!test
%! % The alternating solver's accelerated iteration gets further towards
%! % its fixed point than the plain one in as many iterations, with
%! % identical bits from identical calls. One mode fitted to four: a fit
%! % that drifts slowly along a flat valley, where the plain iteration
%! % creeps. The quasi-Newton solver crosses the valley in far fewer steps
%! % and ends at least as high. Both reach their fixed point, where one mode
%! % leaves the shapes deeper than the images show: flagged, not converged.
%! [W, S] = smoothSequence(30, 100, 4, 0.03, 12);
%! deepState = warning('off', 'reconstructShape:implausibleDepth');
%! [fast, fastInfo] = reconstructShape(W, 1, 'Display', 'off', 'Solver', 'alternating');
%! assert(fastInfo.stages(end, end) == 1 && ~fastInfo.converged && fastInfo.depthExcess > 1.5);
%! stoppedState = warning('off', 'reconstructShape:notConverged');
%! [~, shortFastInfo] = reconstructShape(W, 1, 'Display', 'off', 'Solver', 'alternating', 'MaxIterations', 300);
%! [~, shortPlainInfo] = reconstructShape(W, 1, 'Display', 'off', 'Solver', 'alternating', ...
%!                                        'Acceleration', false, 'MaxIterations', 300);
%! assert(shortFastInfo.logLikelihood > shortPlainInfo.logLikelihood);
%! assert(shortFastInfo.history(end, 1) < shortPlainInfo.history(end, 1));
%! again = reconstructShape(W, 1, 'Display', 'off', 'Solver', 'alternating', 'Acceleration', true);
%! assert(isequal(again, fast));
%! [~, qnInfo] = reconstructShape(W, 1, 'Display', 'off');
%! warning(stoppedState);
%! warning(deepState);
%! assert(qnInfo.stages(end, end) == 1 && ~qnInfo.converged);
%! assert(qnInfo.iterations < fastInfo.iterations / 5);
%! assert(qnInfo.logLikelihood >= fastInfo.logLikelihood);

%!test
%! % A translation of every frame moves only info.translations; a change of
%! % units by a power of two scales every result exactly, and any other
%! % scale, however large or small, gives the same shapes in its units.
%! [W, S] = syntheticSequence(20, 30, 1, 0.01, 3);
%! [shapes, info] = reconstructShape(W, 1, 'Display', 'off');
%! offsets = 10 * randn(2, 30);
%! [moved, movedInfo] = reconstructShape(W + repmat(reshape(offsets, 2, 1, 30), [1, 20, 1]), 1, 'Display', 'off');
%! assert(abs(reconstructionError(moved, S) / reconstructionError(shapes, S) - 1) < 1e-4);
%! assert(movedInfo.translations - info.translations, offsets, 1e-6);
%! assert(isequal(reconstructShape(W * 2 ^ 600, 1, 'Display', 'off'), shapes * 2 ^ 600));
%! assert(isequal(reconstructShape(W * 2 ^ -600, 1, 'Display', 'off'), shapes * 2 ^ -600));
%! for s = [1e154, 1e-170]
%!   scaled = reconstructShape(W * s, 1, 'Display', 'off') / s;
%!   assert(abs(reconstructionError(scaled, S) / reconstructionError(shapes, S) - 1) < 1e-4);
%! end

%!test
%! % Missing entries: left out of the fit, reported, never NaN in the result.
%! [W, S] = syntheticSequence(25, 50, 2, 0, 4);
%! rand('state', 4);
%! gone = rand(25, 50) < 0.2;
%! W(:, gone) = NaN;
%! W(1, 3, 7) = NaN;                        % one coordinate marks the point missing
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! assert(info.missing, nnz(gone | reshape(isnan(W(1, :, :)), 25, 50)));
%! assert(all(isfinite(shapes(:))));
%! assert(reconstructionError(shapes, S) < 1e-2);

%!test
%! % K = 0 is the rigid model; given rotations are used as they are, at any
%! % length of the quaternions.
%! [W, S] = syntheticSequence(15, 20, 0, 0, 5);
%! [shapes, info] = reconstructShape(W, 0, 'Display', 'off');
%! assert(info.start, 'rigid');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(size(info.coefficients), [0, 20]);
%! [~, again] = reconstructShape(W, 0, 'Display', 'off', 'Quaternions', info.quaternions);
%! assert(again.start, 'given');
%! for s = [1e160, 1e-160]
%!   [long, longInfo] = reconstructShape(W, 0, 'Display', 'off', 'Quaternions', s * info.quaternions);
%!   assert(reconstructionError(long, S) < 1e-3);
%!   assert(longInfo.history(end, 1) < 1e-6);
%! end

%!test
%! % A camera that never turns: given as rotations, the depth no view sees
%! % comes out zero (not arbitrary) and the weak motion is reported.
%! [W, S] = syntheticSequence(15, 20, 1, 0, 6);
%! for f = 1:20
%!   W(:, :, f) = S(1:2, :, f);
%! end
%! Q = repmat([1; 0; 0; 0], 1, 20);
%! warning('off', 'reconstructShape:notConverged', 'local');
%! lastwarn('');
%! [shapes, info] = reconstructShape(W, 1, 'Display', 'off', 'Quaternions', Q, 'MaxIterations', 50);
%! [~, id] = lastwarn();
%! assert(id, 'reconstructShape:weakMotion');
%! assert(info.depthDetermination < 1e-12);
%! assert(max(abs(shapes(3, :))) < 1e-9 * max(abs(shapes(:))));
%! again = reconstructShape(W, 1, 'Display', 'off', 'Quaternions', Q, 'MaxIterations', 50);
%! assert(isequal(again, shapes));

%!test
%! % A camera that never turns, its rotations found by the toolbox:
%! % nothing determines depth, which runs off along the trade of depth for
%! % turn, so no change of the depth costs likelihood. The call says so:
%! % the weak motion is reported and the fit is
%! % not converged.
%! [W, S] = smoothSequence(30, 100, 2, 0, 3);
%! randn('state', 4);
%! for f = 1:100
%!   W(:, :, f) = S(1:2, :, f) + 0.01 * randn(2, 30);
%! end
%! warning('off', 'reconstructShape:implausibleDepth', 'local');
%! warning('off', 'reconstructShape:notConverged', 'local');
%! lastwarn('');
%! [~, info] = reconstructShape(W, 1, 'Display', 'off');
%! [~, id] = lastwarn();
%! assert(id, 'reconstructShape:weakMotion');
%! assert(info.depthStd > 0.04);
%! assert(~info.converged);

%!test
%! % A body that leans as a whole, by up to 0.15 radians, before a camera
%! % that turns steadily by 0.1 radians a frame: by default the lean stays
%! % in the shapes, where one alignment of the whole sequence finds it, and
%! % the camera's turn is reported; the least-deformation frame moves the
%! % lean into the cameras. Before a camera whose rate of turn wanders, the
%! % default keeps the least-deformation frame.
%! F = 100;
%! [~, S] = smoothSequence(30, F, 2, 0, 2);
%! W = zeros(2, 30, F);
%! randn('state', 9);
%! unsteady = W;
%! U = eye(3);
%! rate = [0; 0.1; 0];
%! for f = 1:F
%!   t = 0.1 * (f - 1);
%!   R = [cos(t), 0, sin(t); 0, 1, 0; -sin(t), 0, cos(t)] * [1, 0, 0; 0, cos(0.3), -sin(0.3); 0, sin(0.3), cos(0.3)];
%!   b = 0.15 * sin(0.2 * f);
%!   S(:, :, f) = [cos(b), -sin(b), 0; sin(b), cos(b), 0; 0, 0, 1] * S(:, :, f);
%!   W(:, :, f) = R(1:2, :) * S(:, :, f);
%!   rate = rate + 0.01 * randn(3, 1);
%!   U = expm([0, -rate(3), rate(2); rate(3), 0, -rate(1); -rate(2), rate(1), 0]) * U;
%!   unsteady(:, :, f) = U(1:2, :) * S(:, :, f);
%! end
%! [shapes, info] = reconstructShape(W, 2, 'Display', 'off');
%! [flat, flatInfo] = reconstructShape(W, 2, 'Display', 'off', 'ObjectFrame', 'leastDeformation');
%! assert(reconstructionError(shapes, S) < 1e-3);
%! assert(reconstructionError(shapes, S, 'Measure', 'sequence') < 0.05);
%! assert(reconstructionError(flat, S, 'Measure', 'sequence') > 0.12);
%! assert(norm(info.cameraTurn), 0.1, 2e-3);
%! assert(all(isnan(flatInfo.cameraTurn)));
%! [shaken, shakenInfo] = reconstructShape(unsteady, 2, 'Display', 'off');
%! assert(isequal(shaken, reconstructShape(unsteady, 2, 'Display', 'off', 'ObjectFrame', 'leastDeformation')));
%! assert(all(isnan(shakenInfo.cameraTurn)));

%!test
%! % Options: names and texts in any case; 'off' prints nothing, 'iter' a line per iteration.
%! [W, S] = syntheticSequence(12, 10, 1, 0.01, 6);
%! text = evalc('reconstructShape(W, 1, ''display'', ''OFF'', ''maxiterations'', 1000);');
%! assert(isempty(text));
%! text = evalc('[~, info] = reconstructShape(W, 1, ''Display'', ''iter'');');
%! assert(numel(strfind(text, sprintf('\n'))) >= info.iterations + 3);
%! [~, info] = reconstructShape(W, 1, 'Display', 'off', 'OutputFcn', @(shapes, state) assert(size(shapes), [3, 12, 10]));
%! assert(info.iterations > 0);
%! [~, info] = reconstructShape(W, 1, 'Display', 'off', 'objectframe', 'MODEL', 'MaxIterations', 50);
%! assert(isequal(info.frameRotations, repmat(eye(3), [1, 1, 10])));

%!warning <stopped at 2 iterations> reconstructShape(randn(2, 10, 8), 1, 'Display', 'off', 'MaxIterations', 2, 'Tolerance', 0, 'Search', false);

%!test
%! % Bad input: an error with its identifier, nothing returned.
%! W = randn(2, 10, 8);
%! line = randn(2, 10, 8);
%! line(2, :, :) = 3 * line(1, :, :) - 1;              % every frame's points on one line
%! cases = {
%!   {'x', 1},                        'reconstructShape:invalidInput'
%!   {complex(W), 1},                 'reconstructShape:invalidInput'
%!   {sparse(randn(16, 10)), 1},      'reconstructShape:invalidInput'
%!   {{W}, 1},                        'reconstructShape:invalidInput'
%!   {randn(3, 10, 8), 1},            'reconstructShape:invalidShape'
%!   {randn(15, 10), 1},              'reconstructShape:invalidShape'
%!   {randn(2, 10), 1},               'reconstructShape:invalidShape'
%!   {randn(2, 2, 8), 0},             'reconstructShape:invalidShape'
%!   {randn(2, 3, 8), 0},             'reconstructShape:invalidShape'
%!   {W, -1},                         'reconstructShape:invalidInput'
%!   {W, 1.5},                        'reconstructShape:invalidInput'
%!   {W, [1, 2]},                     'reconstructShape:invalidInput'
%!   {W, 4},                          'reconstructShape:tooManyModes'
%!   {cat(3, W(:, :, 1:7), Inf(2, 10)), 1}, 'reconstructShape:invalidInput'
%!   {W, 1, 'Colour', 'red'},         'reconstructShape:invalidInput'
%!   {W, 1, 'Display'},               'reconstructShape:invalidInput'
%!   {W, 1, 'Display', 'loud'},       'reconstructShape:invalidInput'
%!   {W, 1, 'MaxIterations', -1},     'reconstructShape:invalidInput'
%!   {W, 1, 'Tolerance', NaN},        'reconstructShape:invalidInput'
%!   {W, 1, 'Quaternions', ones(4, 3)}, 'reconstructShape:invalidInput'
%!   {W, 1, 'Quaternions', zeros(4, 8)}, 'reconstructShape:invalidInput'
%!   {W, 1, 'TemporalPrior', 'yes'},  'reconstructShape:invalidInput'
%!   {W, 1, 'CoarseToFine', 2},       'reconstructShape:invalidInput'
%!   {W, 1, 'Acceleration', 'on'},    'reconstructShape:invalidInput'
%!   {W, 1, 'Solver', 'newton'},       'reconstructShape:invalidInput'
%!   {W, 1, 'ObjectFrame', 'rigid'},  'reconstructShape:invalidInput'
%!   {W, 1, 'UndeterminedDepth', 'flat'}, 'reconstructShape:invalidInput'
%!   {W, 1, 'DepthPrior', -1},        'reconstructShape:invalidInput'
%!   {W, 1, 'Search', 2},             'reconstructShape:invalidInput'
%!   {W, 1, 'DepthPrior', 1, 'Solver', 'alternating'}, 'reconstructShape:invalidInput'
%!   {W, 1, 'CameraPrior', -0.1},     'reconstructShape:invalidInput'
%!   {W, 1, 'CameraPrior', Inf},      'reconstructShape:invalidInput'
%!   {W, 1, 'CameraPrior', 0.03, 'Solver', 'alternating'}, 'reconstructShape:invalidInput'
%!   {zeros(2, 6, 5), 1},             'reconstructShape:degenerate'
%!   {line, 1},                       'reconstructShape:degenerate'
%!   {line * 1e154, 1},               'reconstructShape:degenerate'
%!   {W},                             'reconstructShape:notEnoughInputs'
%! };
%! for i = 1:size(cases, 1)
%!   try
%!     shapes = reconstructShape(cases{i, 1}{:});
%!     error('case %d raised no error', i);
%!   catch err
%!     assert(err.identifier, cases{i, 2}, sprintf('case %d: %s', i, err.message));
%!   end
%! end

%!error <largest K|K at most 3> reconstructShape(randn(2, 10, 20), 4)

%!test
%! % A frame whose points coincide starts from its neighbour's camera and
%! % still gets a shape; tracks that are large or small but not degenerate
%! % are not refused as such.
%! [W, S] = syntheticSequence(12, 10, 1, 0.01, 7);
%! W(:, :, 4) = repmat(W(:, 1, 4), 1, 12);
%! shapes = reconstructShape(W, 1, 'Display', 'off');
%! assert(all(isfinite(shapes(:))));

%!test
%! % A frame or a point with fewer than two observations is named.
%! W = randn(2, 10, 8);
%! W(:, [1:9], 5) = NaN;
%! try
%!   reconstructShape(W, 1, 'Display', 'off');
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'reconstructShape:underdetermined');
%!   assert(~isempty(strfind(err.message, 'Frame 5')));
%! end
%! W = randn(2, 10, 8);
%! W(:, 4, 2:8) = NaN;
%! try
%!   reconstructShape(W, 1, 'Display', 'off');
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'reconstructShape:underdetermined');
%!   assert(~isempty(strfind(err.message, 'Point 4')));
%! end
