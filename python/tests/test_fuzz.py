"""A bad-input fuzz run of reconstruct_shape: random shapes, dtypes, values
and options. Only the documented exceptions may come out (TypeError and
ReconstructionError; warnings are allowed), never a crash or another error."""
import warnings

import numpy as np
import pytest

import shapebasis

OPTION_VALUES = {
    'max_iterations': [0, 1, 3, -1, 2.5, '3', None, np.int8(2), 2 ** 40],
    'tolerance': [0, 1e-3, -1, np.nan, np.inf, 'x', [1]],
    'display': ['off', 'OFF', 'iter', 'final', 'loud', 3, None],
    'start': ['auto', 'rigid', 'nonrigid', 'x', 0],
    'starts': [1, 2, 0, -3, 1.5],
    'seed': [0, 5, -1, 1e300, np.nan, 'a'],
    'coarse_to_fine': [True, False, 0, 1, 2, 'yes', None],
    'temporal_prior': [True, False, np.bool_(True), 0.5],
    'acceleration': [True, False, [True]],
    'object_frame': ['steady_camera', 'least_deformation', 'model', 'MODEL', 'object', 0],
    'undetermined_depth': ['zero', 'estimated', 'Zero', 'flat', 0],
    'output_fcn': [None, 3, 'print', lambda shapes, state: None],
    'colour': ['red'],
    'quaternions': [None],
}


def random_tracks(rng):
    """Half of the cases near valid tracks (F x P x 2 doubles, a few frames
    and points), the others of any shape and type."""
    if rng.random() < 0.5:
        shape = (int(rng.integers(1, 7)), int(rng.integers(3, 10)), 2)
        kind = 'float64'
    else:
        ndim = rng.integers(0, 5)
        shape = tuple(int(n) for n in rng.integers(0, 7, size=ndim))
        if ndim == 3 and rng.random() < 0.7:
            shape = (shape[0], shape[1], 2)
        kind = rng.choice(['float64', 'float32', 'int32', 'bool', 'complex', 'object', 'str', 'list'])
    values = rng.standard_normal(shape) * 10.0 ** rng.integers(-200, 200)
    if values.size and rng.random() < 0.2:
        values.flat[rng.integers(0, values.size, size=rng.integers(1, 4))] = [np.nan, np.inf, -np.inf, 0][rng.integers(0, 4)]
    if kind == 'list':
        return values.tolist()
    if kind == 'str':
        return 'tracks'
    if kind == 'object':
        return values.astype(object)
    if kind == 'complex':
        return values + 1j
    with np.errstate(all='ignore'):
        return values.astype(kind)


def random_options(rng):
    options = {'display': 'off', 'max_iterations': int(rng.integers(0, 4)), 'starts': 1}
    for name in rng.choice(list(OPTION_VALUES), size=rng.integers(0, 3), replace=False):
        values = OPTION_VALUES[name]
        options[name] = values[rng.integers(0, len(values))]
    if rng.random() < 0.1:
        choices = [np.zeros((3, 4)), np.ones((6, 4)), 'q', np.full((6, 4), np.inf)]
        options['quaternions'] = choices[rng.integers(0, len(choices))]
    return options


@pytest.mark.parametrize('seed', range(4))
def test_random_bad_input_raises_only_documented_exceptions(seed, capsys):
    rng = np.random.default_rng(seed)
    for case in range(100):
        W = random_tracks(rng)
        K = [0, 1, 0, 1, 2, -1, 0.5, np.nan, 'K', None, 10 ** 6][rng.integers(0, 11)]
        options = random_options(rng)
        try:
            with warnings.catch_warnings():
                warnings.simplefilter('ignore', shapebasis.ReconstructionWarning)
                shapes, info = shapebasis.reconstruct_shape(W, K, **options)
        except (TypeError, shapebasis.ReconstructionError):
            continue
        F, P = np.shape(W)[:2]
        assert shapes.shape == (F, P, 3), (case, options)
    capsys.readouterr()
