"""reconstruct_shape: the Python front end of the reconstruction core."""
import sys
import warnings

from . import _core
from ._exceptions import ReconstructionError, warning_for
from ._options import mode_count, parse_options, starting_quaternions, tracks_array


def _write(text):
    # sys.stdout looked up at every line, so that pytest's and notebooks'
    # redirections see the display.
    sys.stdout.write(text)


def reconstruct_shape(W, K, **options):
    """Deforming 3-D shapes and camera motion from 2-D tracks.

    shapes, info = reconstruct_shape(W, K, **options)

    W        F x P x 2 image points (W[f, p] is point p in frame f), any
             units, need not be centred; NaN marks a point not seen in a
             frame (either coordinate NaN: the point is missing). At least 2
             frames and 4 points.
    K        number of deformation modes, a whole number >= 0 (0: a rigid
             shape); 3K may not exceed min(2F, P - 1).

    shapes   F x P x 3, frame f's shape in W's units, centred on its
             points' mean, in the object frame (see object_frame; possibly
             the mirror image of the true shapes: orthographic depth has
             that freedom).
    info     dict: quaternions (F x 4, unit, scalar part first; frame f's
             camera rows are the first two rows of its rotation matrix),
             translations (F x 2), basis ((K+1) x P x 3: the mean shape, then
             the modes), coefficients (F x K), frame_rotations (F x 3 x 3:
             the rotation G_f from the model's frame, that of the basis and
             the coefficients, to the object frame; shapes[f] = (basis[0] +
             sum_k coefficients[f, k] * basis[k + 1]) @ frame_rotations[f].T,
             and frame f's camera is the model's times G_f.T; the identity
             for object_frame='model'), camera_turn (3: the steady
             camera's turn per frame, a rotation vector in the shapes'
             frame, radians; NaN where no steady path is used),
             noise_variance, white_noise_std (the noise's standard
             deviation read from the part of the residual that is white
             in time), temporal_coefficient, log_likelihood (log p(W
             | the fit) of the observed entries in W's units, the
             coefficients integrated out under the fit's prior), evaluations
             (the quasi-Newton solver's log-likelihood and gradient
             evaluations; 0 for the alternating solver), gradient_size
             (sqrt(g' C^-1 g) at the end, g the gradient and C the fit's
             curvature; NaN for the alternating solver), iterations, converged, history (one row
             per iteration: RMS, noise std, estimated relative distance to the
             fixed point, a, modes, seconds), stages (one row per mode count:
             modes, RMS, noise std, a, iterations, converged), start
             ('nonrigid', 'rigid', 'leading' or 'given'), path ('coarseToFine',
             'direct', 'depthPrior', 'leading' or 'cameraPrior'), start_cost, depth_determination, depth_excess,
             depth_std (the depth's relative standard deviation from the
             likelihood's profile along it; above 0.04 the depth is
             undetermined), shape_std (F x P x 3: each point's
             standard deviation in 3-D from the tracks' noise, the
             posterior's scaled by white_noise_std /
             sqrt(noise_variance), in the shapes' frame and W's units; inf
             along a depth the tracks leave free),
             relative_shape_std (its RMS over the shapes' RMS),
             frame_depth_std (F: each frame's depth deviation, the RMS of
             its points' standard deviation along its camera's viewing
             direction over the RMS of its shape per coordinate),
             missing (number of missing entries), timing (dict of seconds:
             start, posterior, basis, rotations, total).

    Options (keywords):
      max_iterations  at most this many iterations per mode count (20000)
      tolerance       quasi-Newton: the stage at K stops when the shapes
                      seen from their cameras change by less than
                      tolerance / 30 relative to their size in 3 steps in a
                      row, a stage on the way to K when its RMS does
                      (1e-4);
                      alternating: when its estimated relative distance to
                      its fixed point stays below this at 3 checks in a row
                      (at K that of the shapes seen from their cameras, on
                      the way to K that of the RMS)
      display         'off', 'final' (default: one line) or 'iter', printed
                      to sys.stdout
      start           'auto' (default: non-rigid, and with quasi_newton,
                      where the leading start's cameras differ from it,
                      all K at once once more from the leading start,
                      kept if its log-likelihood is higher, path
                      'leading'),
                      'nonrigid', 'rigid' or 'leading' (the
                      factorization's triple fitted to camera rows of unit
                      length from the leading singular directions)
      starts          random starts of the non-rigid start's minimiser (10)
      seed            their seed (1); nothing else is random
      quaternions     F x 4 starting rotations (any non-zero length)
      coarse_to_fine  also fit 1, 2, ..., K modes in turn and keep the
                      better fit (True)
      temporal_prior  correlated coefficients of consecutive frames (True)
      solver          'quasi_newton' (default: 50 alternating steps, then
                      limited-memory quasi-Newton steps on the exact
                      log-likelihood, at every stage) or 'alternating'
                      (each part given the others, to its fixed point;
                      slower, never lowering the log-likelihood)
      acceleration    extrapolate the alternating iteration towards its
                      fixed point (True)
      object_frame    'steady_camera' (default), 'least_deformation' or
                      'model': the frame of the shapes. A rotation G_f of
                      frame f's shape can move into its camera without
                      changing the projection; 'least_deformation' chooses
                      the G_f that minimise the sum over points of each
                      point's deformation, the norm over frames of its
                      distance from its mean (iteratively reweighted
                      generalized Procrustes), so that the points that move
                      least hold still, and of those the G_f nearest the
                      identity; 'steady_camera' then turns the cameras onto
                      the steady path nearest them, P_f = P_0 expm(f [w]),
                      w = camera_turn (least squares over frames), and every
                      shape with its camera: a camera at rest or on a
                      tripod, rig or turntable turns at one rate about one
                      axis, so the shapes come out in the world's frame
                      (rigid shapes are left still, and so are shapes whose
                      least-deformation cameras stray from the path by more
                      than half the shapes' mean relative deformation: a
                      camera that moves unsteadily; choose
                      'least_deformation' for a hand-held camera);
                      'model': the frame the iteration leaves them in, the
                      basis's (G_f = I)
      search          False (default): no search; True: when neither way
                      to K converges (quasi_newton, no depth_prior given),
                      both again under the depth prior at c = 1, each
                      released to the tracks' own maximum, and, for
                      start 'nonrigid' or 'rigid', all K at once from the
                      leading start; the best kept (path 'depthPrior' or
                      'leading' when one of them wins)
      depth_prior     0 (default): none; c > 0 (quasi_newton only): every
                      point of every frame also observed at depth 0 along
                      its camera's viewing direction with variance c times
                      the tracks' in-image variance per coordinate, a weak
                      prior that bounds the depth where the tracks leave it
                      free (see the toolbox's 'DepthPrior')
      camera_prior    None (default): no prior, but where the kept fit's
                      cameras turn to and fro both ways to K again under
                      the prior at s = 0.03, released to the tracks alone,
                      one kept when likelier (path 'cameraPrior'); 0: none,
                      and no such path; s > 0 (quasi_newton only): the
                      change of the camera's turn from one frame to the
                      next is Gaussian with standard deviation s radians
                      about each axis throughout the fit, so a steady turn
                      costs nothing and a camera that turns to and fro to
                      follow the body's deformation costs much (see the
                      toolbox's 'CameraPrior')
      undetermined_depth  'zero' (default): when the cameras do not
                      determine depth (WeakMotionWarning), or the depth
                      reaches far beyond what the images show
                      (ImplausibleDepthWarning), each frame's shape
                      comes back without depth along its camera's viewing
                      direction, what the camera sees kept; 'estimated': as
                      the iteration left it
      output_fcn      called after every iteration as output_fcn(shapes,
                      state), state a dict with iteration, modes, rms and
                      quaternions (F x 4), in the model's frame; an
                      exception raised in it stops the call and is raised
                      again

    Raises TypeError for an argument of the wrong type, ReconstructionError
    (a ValueError, with .identifier as in the toolbox, e.g.
    'reconstructShape:tooManyModes') for a refused value, MemoryError when
    the working memory cannot be had. Warns (warnings.warn) with
    NotConvergedWarning, ImplausibleDepthWarning or WeakMotionWarning
    (ReconstructionWarning subclasses) and returns the result all the same.
    """
    parsed = parse_options(options)
    W = tracks_array(W)
    K = mode_count(K)
    quaternions = parsed['quaternions']
    if quaternions is not None:
        quaternions = starting_quaternions(quaternions, W.shape[0])
    result = _core.reconstruct(W, K, parsed['max_iterations'], parsed['tolerance'], parsed['display'],
                               parsed['start'], parsed['starts'], parsed['seed'], parsed['coarse_to_fine'],
                               parsed['temporal_prior'], parsed['acceleration'], parsed['solver'], parsed['object_frame'],
                               parsed['undetermined_depth'] == 'zero',
                               parsed['depth_prior'], parsed['camera_prior'], parsed['search'], quaternions,
                               parsed['output_fcn'], _write)
    if 'error' in result:
        identifier, message = result['error']
        raise ReconstructionError(identifier, message)
    shapes = result.pop('shapes')
    # The core's 3 x 3 x F column-major rotations read as F x 3 x 3 are
    # each transposed: frame_rotations[f] is G_f itself.
    result['frame_rotations'] = result['frame_rotations'].transpose(0, 2, 1).copy()
    raised = result.pop('warnings')
    for identifier, message in raised:
        warnings.warn(warning_for(identifier, message), stacklevel=2)
    return shapes, result
