"""Bad input to reconstruct_shape: the right exception type, identifier and
message, as the toolbox refuses the same input; and the spellings of good
values that are accepted."""
import numpy as np
import pytest

import shapebasis
from conftest import synthetic_sequence

rng = np.random.default_rng(1)
W = rng.standard_normal((8, 10, 2))
line = rng.standard_normal((8, 10, 2))
line[:, :, 1] = 3 * line[:, :, 0] - 1           # every frame's points on one line
with_inf = W.copy()
with_inf[7, 3, 1] = np.inf
lonely_frame = W.copy()
lonely_frame[4, :9] = np.nan                    # frame 4 (5th) keeps one point
lonely_point = W.copy()
lonely_point[1:, 3] = np.nan                    # point 3 (4th) seen in one frame

INVALID, SHAPE = 'reconstructShape:invalidInput', 'reconstructShape:invalidShape'
# (W, K, options, exception, identifier, words of the message)
CASES = [
    ('x', 1, {}, TypeError, None, 'W must be a real, numeric'),
    (W + 1j, 1, {}, TypeError, None, 'W must be a real, numeric'),
    (W > 0, 1, {}, TypeError, None, 'W must be a real, numeric'),
    ([[1, 2], [3]], 1, {}, TypeError, None, 'W must be a real, numeric'),
    (None, 1, {}, TypeError, None, 'W must be a real, numeric'),
    (rng.standard_normal((8, 10, 3)), 1, {}, ValueError, SHAPE, 'W must be F x P x 2'),
    (rng.standard_normal((16, 10)), 1, {}, ValueError, SHAPE, 'it is 16 x 10'),
    (rng.standard_normal((10, 2)), 1, {}, ValueError, SHAPE, 'at least 2 frames; it holds 1'),
    (rng.standard_normal((1, 10, 2)), 0, {}, ValueError, SHAPE, 'at least 2 frames; it holds 1'),
    (rng.standard_normal((8, 2, 2)), 0, {}, ValueError, SHAPE, 'at least 4 points; it holds 2'),
    (rng.standard_normal((8, 3, 2)), 0, {}, ValueError, SHAPE, 'at least 4 points; it holds 3'),
    (W, -1, {}, ValueError, INVALID, 'K must be a non-negative integer'),
    (W, 1.5, {}, ValueError, INVALID, 'K must be a non-negative integer'),
    (W, np.nan, {}, ValueError, INVALID, 'K must be a non-negative integer'),
    (W, [1, 2], {}, TypeError, None, 'K must be a non-negative integer'),
    (W, '1', {}, TypeError, None, 'K must be a non-negative integer'),
    (W, True, {}, TypeError, None, 'K must be a non-negative integer'),
    (W, 4, {}, ValueError, 'reconstructShape:tooManyModes', 'K at most 3'),
    (W, 10 ** 400, {}, ValueError, 'reconstructShape:tooManyModes', 'K at most 3'),
    (with_inf, 1, {}, ValueError, INVALID, 'it holds Inf'),
    (W, 1, {'colour': 'red'}, TypeError, None, "Unknown option 'colour'"),
    (W, 1, {'Display': 'off'}, TypeError, None, "Unknown option 'Display'"),
    (W, 1, {'display': 'loud'}, ValueError, INVALID, 'display must be one of: off, final, iter'),
    (W, 1, {'display': 1}, TypeError, None, 'display must be one of'),
    (W, 1, {'start': 'random'}, ValueError, INVALID, 'start must be one of: auto, nonrigid, rigid'),
    (W, 1, {'max_iterations': -1}, ValueError, INVALID, 'max_iterations must be a whole number of at least 0'),
    (W, 1, {'max_iterations': 2.5}, ValueError, INVALID, 'max_iterations must be a whole number'),
    (W, 1, {'max_iterations': '5'}, TypeError, None, 'max_iterations must be a whole number'),
    (W, 1, {'max_iterations': 2 ** 31}, ValueError, INVALID, 'at most 2147483647'),
    (W, 1, {'starts': 0}, ValueError, INVALID, 'starts must be a whole number of at least 1'),
    (W, 1, {'seed': -1}, ValueError, INVALID, 'seed must be a whole number of at least 0'),
    (W, 1, {'seed': np.inf}, ValueError, INVALID, 'seed must be a whole number'),
    (W, 1, {'tolerance': np.nan}, ValueError, INVALID, 'tolerance must be a non-negative finite number'),
    (W, 1, {'tolerance': -1e-3}, ValueError, INVALID, 'tolerance must be a non-negative finite number'),
    (W, 1, {'tolerance': [1e-3]}, TypeError, None, 'tolerance must be'),
    (W, 1, {'quaternions': np.ones((3, 4))}, ValueError, INVALID, 'F x 4 = 8 x 4'),
    (W, 1, {'quaternions': np.ones((4, 8))}, ValueError, INVALID, 'F x 4 = 8 x 4'),
    (W, 1, {'quaternions': np.zeros((8, 4))}, ValueError, INVALID, 'non-zero quaternions'),
    (W, 1, {'quaternions': np.full((8, 4), np.nan)}, ValueError, INVALID, 'finite, non-zero'),
    (W, 1, {'quaternions': np.ones((8, 4)) * 1j}, TypeError, None, 'quaternions must be a real F x 4 array'),
    (W, 1, {'quaternions': 'identity'}, TypeError, None, 'quaternions must be a real F x 4 array'),
    (W, 1, {'temporal_prior': 'yes'}, TypeError, None, 'temporal_prior must be True or False'),
    (W, 1, {'coarse_to_fine': 2}, ValueError, INVALID, 'coarse_to_fine must be True or False'),
    (W, 1, {'acceleration': 'on'}, TypeError, None, 'acceleration must be True or False'),
    (W, 1, {'solver': 'newton'}, ValueError, INVALID, 'solver must be one of: quasi_newton, alternating'),
    (W, 1, {'object_frame': 'rigid'}, ValueError, INVALID, 'object_frame must be one of: steady_camera, least_deformation, model'),
    (W, 1, {'undetermined_depth': 'flat'}, ValueError, INVALID, 'undetermined_depth must be one of: zero, estimated'),
    (W, 1, {'search': 'yes'}, TypeError, None, 'search must be True or False'),
    (W, 1, {'depth_prior': -1}, ValueError, INVALID, 'depth_prior must be a non-negative finite number'),
    (W, 1, {'depth_prior': 'weak'}, TypeError, None, 'depth_prior must be a non-negative finite number'),
    (W, 1, {'depth_prior': 1, 'solver': 'alternating'}, ValueError, INVALID, 'depth_prior needs the quasi_newton solver'),
    (W, 1, {'camera_prior': -0.1}, ValueError, INVALID, 'camera_prior must be a non-negative finite number'),
    (W, 1, {'camera_prior': 'smooth'}, TypeError, None, 'camera_prior must be a non-negative finite number'),
    (W, 1, {'camera_prior': 0.03, 'solver': 'alternating'}, ValueError, INVALID, 'camera_prior needs the quasi_newton solver'),
    (W, 1, {'output_fcn': 3}, TypeError, None, 'output_fcn must be callable'),
    (np.zeros((5, 6, 2)), 1, {}, ValueError, 'reconstructShape:degenerate', 'shows no spread'),
    (line, 1, {}, ValueError, 'reconstructShape:degenerate', 'lie on one line'),
    (line * 1e154, 1, {}, ValueError, 'reconstructShape:degenerate', 'lie on one line'),
    (lonely_frame, 1, {}, ValueError, 'reconstructShape:underdetermined', 'Frame 5 has 1 observed points'),
    (lonely_point, 1, {}, ValueError, 'reconstructShape:underdetermined', 'Point 4 is observed in 1 frames'),
]


@pytest.mark.parametrize('W, K, options, exception, identifier, words', CASES)
def test_bad_input_is_refused(W, K, options, exception, identifier, words, capsys):
    with pytest.raises(exception) as raised:
        shapebasis.reconstruct_shape(W, K, **{'display': 'off', **options})
    assert words in str(raised.value)
    if identifier is not None:
        assert isinstance(raised.value, shapebasis.ReconstructionError)
        assert raised.value.identifier == identifier
    assert capsys.readouterr().out == ''


GOOD = synthetic_sequence(12, 10, 1, 0.01, 6)[0]


@pytest.mark.parametrize('K, options', [
    (1.0, {}),
    (np.int64(1), {'display': 'OFF'}),
    (np.array(1), {'max_iterations': np.int32(3), 'tolerance': np.float32(0)}),
    (1, {'coarse_to_fine': np.bool_(False), 'temporal_prior': 0, 'acceleration': 1.0}),
    (1, {'starts': 2.0, 'seed': np.uint8(7), 'start': 'Rigid', 'output_fcn': None, 'quaternions': None}),
    (1, {'quaternions': np.tile([2, 0, 0, 0], (10, 1)).astype(np.int16)}),
    (1, {'object_frame': 'Model'}),
])
def test_other_spellings_of_good_values_are_taken(K, options, recwarn):
    options.setdefault('max_iterations', 5)
    shapes, info = shapebasis.reconstruct_shape(GOOD.tolist(), K, **{'display': 'off', **options})
    assert shapes.shape == (10, 12, 3)
    assert np.all(np.isfinite(shapes))
