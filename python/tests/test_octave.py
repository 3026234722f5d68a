"""Python and Octave give the same reconstruction of the same tracks: both
front ends call the one compiled core, so the shapes agree to rounding."""
import os
import warnings

import numpy as np
import scipy.io

import shapebasis


def test_pickup_same_as_octave(octave):
    data_dir = os.environ.get('SHAPEBASIS_DATA_DIR', os.path.join(os.path.dirname(__file__), '..', '..', 'data'))
    data = scipy.io.loadmat(os.path.join(data_dir, 'pickup.mat'))
    F, P = data['W'].shape[0] // 2, data['W'].shape[1]
    W = np.ascontiguousarray(data['W'].reshape(F, 2, P).transpose(0, 2, 1))
    out = octave("""
      warning('off', 'all');
      [shapes, info] = reconstructShape(W, 5, 'MaxIterations', 100, 'Display', 'off');
      out.shapes = shapes; out.quaternions = info.quaternions; out.iterations = info.iterations;
      out.history = info.history; out.frameRotations = info.frameRotations; out.cameraTurn = info.cameraTurn;
      out.logLikelihood = info.logLikelihood;
    """, W=data['W'])
    with warnings.catch_warnings():
        warnings.simplefilter('ignore', shapebasis.ReconstructionWarning)
        shapes, info = shapebasis.reconstruct_shape(W, 5, max_iterations=100, display='off')
    assert info['iterations'] == int(out['iterations'])
    octave_shapes = out['shapes'].transpose(2, 1, 0)
    assert np.abs(shapes - octave_shapes).max() <= 1e-9 * np.abs(octave_shapes).max()
    np.testing.assert_allclose(info['history'][:, :5], out['history'][:, :5], rtol=1e-9, atol=1e-12)
    np.testing.assert_allclose(info['frame_rotations'], out['frameRotations'].transpose(2, 0, 1), atol=1e-9)
    np.testing.assert_allclose(info['camera_turn'], out['cameraTurn'].ravel(), atol=1e-12)
    np.testing.assert_allclose(info['log_likelihood'], float(out['logLikelihood']), rtol=1e-9)


def test_leading_path_same_as_octave(octave):
    """A strongly deforming synthetic body whose two ways to K from the
    non-rigid start stop unconverged: by default both front ends also fit
    all K at once from the leading start, keep that path ('leading') and
    reach the true shapes."""
    bench = os.path.join(os.path.dirname(__file__), '..', '..', 'bench')
    out = octave("""
      addpath('%s'); warning('off', 'all');
      [W, S] = syntheticTracks('Deformation', 1, 'Turn', pi / 2, 'Seed', 2);
      [shapes, info] = reconstructShape(W, 3, 'Display', 'off', 'MaxIterations', 1000);
      out.W = W; out.S = S; out.shapes = shapes; out.path = info.path; out.converged = info.converged;
    """ % os.path.abspath(bench).replace("'", "''"))
    F, P = out['W'].shape[0] // 2, out['W'].shape[1]
    W = np.ascontiguousarray(out['W'].reshape(F, 2, P).transpose(0, 2, 1))
    truth = np.ascontiguousarray(out['S'].reshape(F, 3, P).transpose(0, 2, 1))
    with warnings.catch_warnings():
        warnings.simplefilter('ignore', shapebasis.ReconstructionWarning)
        shapes, info = shapebasis.reconstruct_shape(W, 3, max_iterations=1000, display='off')
    assert str(out['path'][0]) == 'leading' and info['path'] == 'leading'
    assert info['converged'] and bool(out['converged'])
    assert shapebasis.reconstruction_error(shapes, truth) < 0.01
    octave_shapes = out['shapes'].transpose(2, 1, 0)
    assert np.abs(shapes - octave_shapes).max() <= 1e-9 * np.abs(octave_shapes).max()
