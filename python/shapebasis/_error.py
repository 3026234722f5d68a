"""reconstruction_error: the 3-D error of reconstructed shapes against the
true ones, the toolbox's reconstructionError in numpy. Frames are kept as
F x 3 x P stacks internally (frame f's shape a 3 x P matrix), every frame
scaled by a power of two before any product so that the units do not
matter."""
import numpy as np

from ._exceptions import ReconstructionError
from ._options import real_array

_EPS = np.finfo(np.float64).eps


def _refuse(kind, message):
    return ReconstructionError('reconstructionError:' + kind, message)


def _real_array(value, message):
    # A copy of its own: the measures below scale the frames in place.
    return np.array(real_array(value, message))


def _frames(S, name):
    """F x P x 3 input as an F x 3 x P stack."""
    S = _real_array(S, '%s must be a real numeric array.' % name)
    if not np.all(np.isfinite(S)):
        raise _refuse('invalidInput', '%s must be finite (it holds NaN or Inf).' % name)
    if S.ndim != 3 or S.shape[2] != 3:
        raise _refuse('invalidShape', '%s must be F x P x 3.' % name)
    return np.ascontiguousarray(S.transpose(0, 2, 1))


def _quaternions(Q, name, F):
    message = '%s must be a real F x 4 = %d x 4 array.' % (name, F)
    Q = _real_array(Q, message)
    if Q.shape != (F, 4):
        raise _refuse('invalidInput', message)
    if not np.all(np.isfinite(Q)):
        raise _refuse('invalidInput', '%s must be finite (it holds NaN or Inf).' % name)
    zero = np.flatnonzero(np.all(Q == 0, axis=1))
    if zero.size:
        raise _refuse('invalidInput', '%s[%d] is zero; a camera quaternion needs a non-zero length.' % (name, zero[0]))
    return Q


def _tracks(W, P, F):
    W = _real_array(W, 'tracks must be a real numeric array.')
    if W.shape != (F, P, 2):
        raise _refuse('invalidInput', 'tracks must be F x P x 2 = %d x %d x 2.' % (F, P))
    if not np.all(np.isfinite(W)):
        raise _refuse('invalidInput', 'tracks must be finite and complete (it holds NaN or Inf).')
    return np.ascontiguousarray(W.transpose(0, 2, 1))


def _times_pow2(x, e):
    """x * 2**e (broadcast), exact where the result is a normal number, also
    where 2**e alone would leave the range: three factors of one sign of
    exponent, each representable."""
    e = np.asarray(e, dtype=np.float64)
    a = np.trunc(e / 3)
    # A result beyond the range is Inf or 0, as it should be; numpy's
    # warning about it says nothing more.
    with np.errstate(over='ignore', under='ignore'):
        x = x * np.power(2.0, a)
        x = x * np.power(2.0, a)
        return x * np.power(2.0, e - 2 * a)


def _scaled_frames(S):
    largest = np.max(np.abs(S), axis=(1, 2)) if S.shape[2] else np.zeros(S.shape[0])
    e = np.frexp(largest)[1].astype(np.float64)   # largest = m 2^e, m in [0.5, 1); 0 for 0
    return _times_pow2(S, -e[:, None, None]), e


def _centred_frames(S):
    """S[f] * 2**e[f] is frame f centred on its points' mean, its largest
    coordinate in [0.5, 1) (or zero)."""
    S, first = _scaled_frames(S)
    S = S - np.mean(S, axis=2, keepdims=True)
    S, second = _scaled_frames(S)
    return S, first + second


def _pinv(B):
    """Moore-Penrose inverse with the cut-off max(size) * s_max * eps."""
    U, s, Vt = np.linalg.svd(B)
    cut = max(B.shape) * (s[0] if s.size else 0.0) * _EPS
    inverse = np.zeros_like(s)
    keep = s > cut
    inverse[keep] = 1.0 / s[keep]
    return (Vt.T * inverse) @ U.T


def _nearest_orthogonal(B):
    U, _, Vt = np.linalg.svd(B)
    return U @ Vt


def _relative_errors(T, et, X, ex, A):
    F = T.shape[0]
    per_frame = np.zeros(F)
    aligned = np.zeros_like(X)
    for f in range(F):
        Y = A[f] @ X[f]
        common = max(et[f], ex[f])
        D = _times_pow2(T[f], et[f] - common) - _times_pow2(Y, ex[f] - common)
        k = float(np.frexp(np.max(np.abs(D)))[1])
        ratio = np.linalg.norm(_times_pow2(D, -k)) / np.linalg.norm(T[f])
        per_frame[f] = _times_pow2(ratio, k + common - et[f])
        aligned[f] = _times_pow2(Y, ex[f])
    return per_frame, aligned


def _sequence_alignment(T, et, live_truth, X, ex, live_shape):
    M = np.zeros((3, 3))
    N = np.zeros((3, 3))
    both = live_truth & live_shape
    if np.any(both):
        top = np.max(et[both] + ex[both])
        for f in np.flatnonzero(both):
            M = M + _times_pow2(T[f] @ X[f].T, et[f] + ex[f] - top)
    if np.any(live_shape):
        top = np.max(2 * ex[live_shape])
        for f in np.flatnonzero(live_shape):
            N = N + _times_pow2(X[f] @ X[f].T, 2 * ex[f] - top)
    return _nearest_orthogonal(M @ _pinv(N))


def _rotations(Q):
    """Frame f's camera rows r1, r2 of the rotation of Q[f] / |Q[f]|
    (Hamilton, scalar part first) and cross(r1, r2)."""
    e = np.frexp(np.max(np.abs(Q), axis=1))[1].astype(np.float64)
    Q = _times_pow2(Q, -e[:, None])
    Q = Q / np.sqrt(np.sum(Q ** 2, axis=1, keepdims=True))
    R = np.zeros((Q.shape[0], 3, 3))
    for f, (w, x, y, z) in enumerate(Q):
        r1 = np.array([w ** 2 + x ** 2 - y ** 2 - z ** 2, 2 * (x * y - w * z), 2 * (x * z + w * y)])
        r2 = np.array([2 * (x * y + w * z), w ** 2 - x ** 2 + y ** 2 - z ** 2, 2 * (y * z - w * x)])
        R[f] = np.vstack([r1, r2, np.cross(r1, r2)])
    return R


def _cameras_from_tracks(W, T):
    """Frame f's true camera: the orthonormal rows nearest to the
    least-squares map W_f T_f' pinv(T_f T_f') of the centred true shape onto
    the centred tracks, completed by their cross product."""
    W, _ = _centred_frames(W)
    G = np.zeros((W.shape[0], 3, 3))
    for f in range(W.shape[0]):
        B = W[f] @ T[f].T @ _pinv(T[f] @ T[f].T)
        U, s, Vt = np.linalg.svd(B, full_matrices=False)
        if s[1] <= 3 * _EPS * s[0]:
            raise _refuse('degenerate', 'tracks of frame %d do not span two directions, so they give no camera for it.'
                          % f)
        rows = U @ Vt
        G[f] = np.vstack([rows, np.cross(rows[0], rows[1])])
    return G


def _refuse_zero_frames(live_truth):
    zero = np.flatnonzero(~live_truth)
    if zero.size:
        raise _refuse('degenerate', 'truth frame %d has all its points at one place, so its relative error is undefined.'
                      % zero[0])


def reconstruction_error(shapes, truth, measure='frame', quaternions=None, true_quaternions=None, tracks=None,
                         full=False):
    """The 3-D error of reconstructed shapes against the true ones.

    e = reconstruction_error(shapes, truth, measure='frame', ...)
    e, per_frame, aligned = reconstruction_error(..., full=True)

    shapes, truth  F x P x 3, finite, of the same size (frames counted
                   from 0 in the messages).
    measure        'frame' (default): e3D, the mean over frames of
                   |T_f - A_f X_f| / |T_f| (Frobenius norms), X_f and T_f
                   frame f's centred shapes, A_f the orthogonal matrix (a
                   reflection allowed) that best aligns X_f to T_f.
                   'camera': every frame first in its own camera's
                   coordinates (the reconstruction's cameras `quaternions`,
                   the true ones `true_quaternions` or from the true
                   `tracks`), then one orthogonal alignment for the whole
                   sequence; the mean of the frames' relative errors.
                   'sequence': one orthogonal alignment for the whole
                   sequence; the mean point distance over the truth's scale
                   (the mean standard deviation of its 3F coordinate rows).
    quaternions, true_quaternions
                   F x 4, scalar part first, any non-zero length.
    tracks         F x P x 2 true image tracks, complete (instead of
                   true_quaternions).
    full           also return the per-frame terms (F,) whose mean is e and
                   the centred shapes as aligned (F x P x 3; for 'camera', in
                   the camera's coordinates).

    Raises TypeError for a non-numeric input and ReconstructionError (a
    ValueError; identifiers 'reconstructionError:invalidInput',
    'invalidShape', 'degenerate') for a refused one.
    """
    X = _frames(shapes, 'shapes')
    T = _frames(truth, 'truth')
    if X.shape != T.shape:
        raise _refuse('invalidShape', 'shapes and truth must have the same size.')
    F, _, P = T.shape
    if P == 0 or F == 0:
        raise _refuse('invalidShape', 'shapes and truth must hold at least one point and one frame.')
    if not isinstance(measure, str):
        raise TypeError("measure must be 'frame', 'camera' or 'sequence'.")
    measure = measure.lower()
    if measure not in ('frame', 'camera', 'sequence'):
        raise _refuse('invalidInput', "measure must be 'frame', 'camera' or 'sequence'.")
    if quaternions is not None:
        quaternions = _quaternions(quaternions, 'quaternions', F)
    if true_quaternions is not None:
        true_quaternions = _quaternions(true_quaternions, 'true_quaternions', F)
    if tracks is not None:
        tracks = _tracks(tracks, P, F)
    if measure == 'camera':
        if quaternions is None:
            raise _refuse('invalidInput', "The camera measure needs the reconstruction's cameras: quaternions (F x 4).")
        if true_quaternions is None and tracks is None:
            raise _refuse('invalidInput',
                          'The camera measure needs the true cameras: true_quaternions (F x 4) or tracks (F x P x 2).')
    if true_quaternions is not None and tracks is not None:
        raise _refuse('invalidInput', 'Give true_quaternions or tracks, not both.')

    X, ex = _centred_frames(X)
    T, et = _centred_frames(T)
    live_shape = np.any(X != 0, axis=(1, 2))
    live_truth = np.any(T != 0, axis=(1, 2))
    # A zero frame takes the other's exponent, so that the pair shares a scale.
    ex[~live_shape] = et[~live_shape]
    et[~live_truth] = ex[~live_truth]

    if measure == 'frame':
        _refuse_zero_frames(live_truth)
        A = np.stack([_nearest_orthogonal(T[f] @ X[f].T) for f in range(F)])
        per_frame, aligned = _relative_errors(T, et, X, ex, A)
    elif measure == 'camera':
        _refuse_zero_frames(live_truth)
        R = _rotations(quaternions)
        G = _rotations(true_quaternions) if tracks is None else _cameras_from_tracks(tracks, T)
        X = R @ X
        T = G @ T
        A = _sequence_alignment(T, et, live_truth, X, ex, live_shape)
        per_frame, aligned = _relative_errors(T, et, X, ex, np.broadcast_to(A, (F, 3, 3)))
    else:
        if not np.any(live_truth):
            raise _refuse('degenerate', 'truth has all points of every frame at one place, so the sequence error has no scale.')
        top = np.max(et[live_truth])
        spread = np.std(T, axis=2, ddof=1) if P > 1 else np.zeros((F, 3))
        scale = np.mean(_times_pow2(spread, (et - top)[:, None]))
        A = _sequence_alignment(T, et, live_truth, X, ex, live_shape)
        per_frame = np.zeros(F)
        aligned = np.zeros_like(X)
        for f in range(F):
            Y = A @ X[f]
            common = max(et[f], ex[f])
            D = _times_pow2(T[f], et[f] - common) - _times_pow2(Y, ex[f] - common)
            per_frame[f] = _times_pow2(np.mean(np.sqrt(np.sum(D ** 2, axis=0))) / scale, common - top)
            aligned[f] = _times_pow2(Y, ex[f])
    error = float(np.mean(per_frame))
    if full:
        return error, per_frame, np.ascontiguousarray(aligned.transpose(0, 2, 1))
    return error
