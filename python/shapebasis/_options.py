"""Checks of reconstruct_shape's arguments, with the toolbox's messages in
the package's names: TypeError for a value of the wrong type, ValueError
(ReconstructionError, identifier 'reconstructShape:invalidInput' or
'invalidShape') for a value of the right type that is out of range."""
import math
import numbers

import numpy as np

from ._exceptions import ReconstructionError

OPTION_NAMES = ('max_iterations', 'tolerance', 'display', 'start', 'starts', 'seed', 'quaternions',
                'coarse_to_fine', 'temporal_prior', 'acceleration', 'solver', 'search', 'depth_prior', 'camera_prior', 'object_frame',
                'undetermined_depth', 'output_fcn')
INT32_MAX = 2147483647


def _invalid(message):
    return ReconstructionError('reconstructShape:invalidInput', message)


def _real_scalar(value):
    """value as a Python int or float when it is one real, non-boolean
    number (a numpy scalar or 0-d array included), else None."""
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value[()]
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        return None
    if isinstance(value, numbers.Integral):
        return int(value)
    return float(value)


def whole_number(value, name, smallest, largest=None):
    message = '%s must be a whole number of at least %d.' % (name, smallest)
    number = _real_scalar(value)
    if number is None:
        raise TypeError(message)
    if isinstance(number, float) and (not math.isfinite(number) or number != math.floor(number)):
        raise _invalid(message)
    if number < smallest:
        raise _invalid(message)
    if largest is not None and number > largest:
        raise _invalid('%s must be a whole number of at most %d.' % (name, largest))
    return int(number)


def flag(value, name):
    message = '%s must be True or False.' % name
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value[()]
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if not isinstance(value, numbers.Real):
        raise TypeError(message)
    if value == 0 or value == 1:
        return bool(value)
    raise _invalid(message)


def choice(value, name, allowed):
    message = '%s must be one of: %s.' % (name, ', '.join(allowed))
    if not isinstance(value, str):
        raise TypeError(message)
    if value.lower() not in allowed:
        raise _invalid(message)
    return value.lower()


def tolerance(value, name='tolerance'):
    message = '%s must be a non-negative finite number.' % name
    number = _real_scalar(value)
    if number is None:
        raise TypeError(message)
    number = float(number)
    if not (number >= 0) or not math.isfinite(number):
        raise _invalid(message)
    return number


def real_array(value, message):
    """value as a float64 array when it is real and numeric (not boolean,
    complex, text or objects), else TypeError(message)."""
    if isinstance(value, (str, bytes)) or value is None:
        raise TypeError(message)
    try:
        array = np.asarray(value)
    except (ValueError, TypeError):
        raise TypeError(message) from None
    if array.dtype.kind not in 'iuf':
        raise TypeError(message)
    return np.ascontiguousarray(array, dtype=np.float64)


def parse_options(options):
    """The options as the binding takes them, defaults filled in."""
    parsed = {'max_iterations': 20000, 'tolerance': 1e-4, 'display': 'final', 'start': 'auto', 'starts': 10,
              'seed': 1.0, 'quaternions': None, 'coarse_to_fine': True, 'temporal_prior': True,
              'acceleration': True, 'solver': 'quasi_newton', 'object_frame': 'steady_camera', 'undetermined_depth': 'zero',
              'depth_prior': 0.0, 'camera_prior': None, 'search': False, 'output_fcn': None}
    for name, value in options.items():
        if name == 'max_iterations':
            parsed[name] = whole_number(value, name, 0, INT32_MAX)
        elif name == 'tolerance':
            parsed[name] = tolerance(value)
        elif name == 'display':
            parsed[name] = choice(value, name, ('off', 'final', 'iter'))
        elif name == 'start':
            parsed[name] = choice(value, name, ('auto', 'nonrigid', 'rigid', 'leading'))
        elif name == 'solver':
            parsed[name] = choice(value, name, ('quasi_newton', 'alternating'))
        elif name == 'object_frame':
            parsed[name] = choice(value, name, ('steady_camera', 'least_deformation', 'model'))
        elif name == 'starts':
            parsed[name] = whole_number(value, name, 1, INT32_MAX)
        elif name == 'seed':
            parsed[name] = float(whole_number(value, name, 0, 2 ** 53))
        elif name == 'quaternions':
            if value is not None:
                parsed[name] = real_array(value, 'quaternions must be a real F x 4 array.')
        elif name in ('coarse_to_fine', 'temporal_prior', 'acceleration', 'search'):
            parsed[name] = flag(value, name)
        elif name == 'depth_prior':
            parsed[name] = tolerance(value, name)
        elif name == 'camera_prior':
            parsed[name] = None if value is None else tolerance(value, name)
        elif name == 'undetermined_depth':
            parsed[name] = choice(value, name, ('zero', 'estimated'))
        elif name == 'output_fcn':
            if value is not None and not callable(value):
                raise TypeError('output_fcn must be callable.')
            parsed[name] = value
        else:
            raise TypeError("Unknown option '%s'; the options are %s and %s."
                            % (name, ', '.join(OPTION_NAMES[:-1]), OPTION_NAMES[-1]))
    if parsed['solver'] == 'alternating' and parsed['depth_prior'] > 0:
        raise _invalid('depth_prior needs the quasi_newton solver; the alternating one fits the likelihood alone.')
    if parsed['solver'] == 'alternating' and (parsed['camera_prior'] or 0) > 0:
        raise _invalid('camera_prior needs the quasi_newton solver; the alternating one fits the likelihood alone.')
    return parsed


def tracks_array(W):
    """W as a C-ordered float64 F x P x 2 array (the core's 2 x P x F
    column-major layout), or the error the toolbox raises for it."""
    W = real_array(W, 'W must be a real, numeric F x P x 2 array.')
    if W.ndim == 2 and W.shape[1] == 2:
        raise ReconstructionError('reconstructShape:invalidShape', 'W must hold at least 2 frames; it holds 1.')
    if W.ndim != 3 or W.shape[2] != 2:
        raise ReconstructionError('reconstructShape:invalidShape',
                                  'W must be F x P x 2 (point p of frame f at W[f, p]); it is %s.'
                                  % ' x '.join(str(n) for n in W.shape))
    if W.shape[0] > INT32_MAX or W.shape[1] > INT32_MAX:
        raise ReconstructionError('reconstructShape:tooLarge', 'W is too large: F and P may be at most %d.' % INT32_MAX)
    return W


def mode_count(K):
    message = 'K must be a non-negative integer.'
    number = _real_scalar(K)
    if number is None:
        raise TypeError(message)
    if isinstance(number, float) and (not math.isfinite(number) or number != math.floor(number)):
        raise _invalid(message)
    if number < 0:
        raise _invalid(message)
    return float(min(number, 2 ** 53))


def starting_quaternions(Q, F):
    """Given rotations: F x 4, finite, no row all zero."""
    message = 'quaternions must be an F x 4 = %d x 4 array of finite, non-zero quaternions.' % F
    if Q.shape != (F, 4) or not np.all(np.isfinite(Q)) or np.any(np.max(np.abs(Q), axis=1) == 0):
        raise _invalid(message)
    return Q
