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
