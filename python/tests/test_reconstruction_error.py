"""reconstruction_error: hand-computed tiny cases, an independent least-squares
oracle, any scale, the refusals, and the toolbox's reconstructionError in
Octave on the same random inputs."""
import numpy as np
import pytest

import shapebasis
from conftest import rotation_of
from shapebasis import reconstruction_error

# A quarter turn about z, and six points on the axes (centred, X X' = 2 I),
# in the package's layout: points as rows.
RZ90 = np.array([[0, -1, 0], [1, 0, 0], [0, 0, 1.0]])
OCTAHEDRON = np.array([[1, -1, 0, 0, 0, 0], [0, 0, 1, -1, 0, 0], [0, 0, 0, 0, 1, -1.0]]).T
IDENTITY = np.tile([1.0, 0, 0, 0], (2, 1))
UNDO_TURN = np.array([[1.0, 0, 0, 0], [np.cos(np.pi / 4), 0, 0, -np.sin(np.pi / 4)]])


def turned(R, S):
    return S @ R.T


@pytest.mark.parametrize('scale', [1e-200, 1e-160, 1.0, 1e154, 1e200])
def test_hand_computed_cases_at_any_scale(scale):
    truth = scale * np.stack([OCTAHEDRON, OCTAHEDRON])
    shapes = scale * np.stack([OCTAHEDRON, turned(RZ90, OCTAHEDRON)])
    # Each frame aligned on its own: exact. One alignment for both: the turn
    # by -45 degrees; four points of each frame 2 sin(pi/8) off, the scale
    # sqrt(2/5) (the std of [1 -1 0 0 0 0]).
    assert reconstruction_error(shapes, truth) == pytest.approx(0, abs=1e-14)
    e, per_frame, aligned = reconstruction_error(shapes, truth, measure='sequence', full=True)
    assert e == pytest.approx((4 / 3) * np.sin(np.pi / 8) / np.sqrt(2 / 5), rel=1e-14)
    np.testing.assert_allclose(per_frame, [e, e], rtol=1e-14)
    turn = np.array([[np.cos(np.pi / 4), np.sin(np.pi / 4), 0], [-np.sin(np.pi / 4), np.cos(np.pi / 4), 0], [0, 0, 1]])
    np.testing.assert_allclose(aligned / scale, np.stack([turned(turn, OCTAHEDRON), turned(turn @ RZ90, OCTAHEDRON)]),
                               atol=1e-14)
    # Identity cameras: the camera frame is the shape itself.
    e, per_frame, _ = reconstruction_error(shapes, truth, measure='camera', quaternions=scale * IDENTITY,
                                           true_quaternions=IDENTITY, full=True)
    np.testing.assert_allclose(per_frame, 4 * np.sin(np.pi / 8) / np.sqrt(6), rtol=1e-14)
    # The true cameras from the tracks (x and y of the truth) are the identity too.
    assert reconstruction_error(shapes, truth, measure='CAMERA', quaternions=IDENTITY,
                                tracks=truth[:, :, :2]) == pytest.approx(4 * np.sin(np.pi / 8) / np.sqrt(6), rel=1e-14)
    # The reconstruction's camera of frame 2 undoes its quarter turn: exact.
    e, _, aligned = reconstruction_error(shapes, truth, measure='camera', quaternions=UNDO_TURN,
                                         true_quaternions=IDENTITY, full=True)
    assert e == pytest.approx(0, abs=1e-14)
    np.testing.assert_allclose(aligned / scale, truth / scale, atol=1e-14)
    # One frame exact, one scaled by 2: the alignment is the identity, error 1.
    flat = np.array([[1, -1, 0], [0, 1, -1], [1, 0, -1.0]]).T
    _, per_frame, _ = reconstruction_error(scale * np.stack([flat, 2 * flat]), scale * np.stack([flat, flat]), full=True)
    np.testing.assert_allclose(per_frame, [0, 1], atol=1e-14)
    # A mirror image costs nothing under any measure.
    for measure in ('frame', 'sequence'):
        assert reconstruction_error(-truth, truth, measure=measure) == pytest.approx(0, abs=1e-14)


def test_sequence_measure_against_least_squares_over_all_points():
    rng = np.random.default_rng(5)
    P, F = 6, 4
    truth = rng.standard_normal((F, P, 3)) * (10.0 ** (np.arange(F) - 1))[:, None, None]
    shapes = (truth + 0.3 * rng.standard_normal((F, P, 3))) * (10.0 ** (1 - np.arange(F)))[:, None, None] + 2
    T = (truth - truth.mean(axis=1, keepdims=True)).reshape(-1, 3)
    X = (shapes - shapes.mean(axis=1, keepdims=True)).reshape(-1, 3)
    B = np.linalg.lstsq(X, T, rcond=None)[0].T          # T' ~ B X'
    U, _, Vt = np.linalg.svd(B)
    distances = np.linalg.norm(T - X @ (U @ Vt).T, axis=1)
    scale = np.mean(np.std(truth, axis=1, ddof=1))
    e, per_frame, _ = reconstruction_error(shapes, truth, measure='sequence', full=True)
    assert e == pytest.approx(distances.mean() / scale, rel=1e-12)
    np.testing.assert_allclose(per_frame, distances.reshape(F, P).mean(axis=1) / scale, rtol=1e-12)


def test_far_apart_scales():
    truth = np.random.default_rng(2).standard_normal((2, 5, 3))
    assert reconstruction_error(1e-300 * truth, 1e300 * truth) == pytest.approx(1, rel=1e-14)
    assert reconstruction_error(1e300 * truth, 1e-300 * truth) == np.inf


rng = np.random.default_rng(9)
S = rng.standard_normal((2, 4, 3))
Q = rng.standard_normal((2, 4))
W = rng.standard_normal((2, 4, 2))
with_nan = S.copy()
with_nan.flat[1] = np.nan
flat_truth = S.copy()
flat_truth[1] = 3
line_tracks = W.copy()
line_tracks[1] = W[1, :, :1]                          # frame 1's tracks on one line
CAMERA = {'measure': 'camera', 'quaternions': Q}
REFUSED = [
    ((S, rng.standard_normal((3, 4, 3))), {}, 'invalidShape', 'same size'),
    ((rng.standard_normal((2, 4, 4)),) * 2, {}, 'invalidShape', 'shapes must be F x P x 3'),
    ((np.zeros((0, 4, 3)),) * 2, {}, 'invalidShape', 'at least one point'),
    ((with_nan, S), {}, 'invalidInput', 'shapes must be finite'),
    ((S, S * np.inf), {}, 'invalidInput', 'truth must be finite'),
    ((S, flat_truth), {}, 'degenerate', 'frame 1'),
    ((S, flat_truth), {**CAMERA, 'true_quaternions': Q}, 'degenerate', 'frame 1'),
    ((S, np.stack([flat_truth[1]] * 2)), {'measure': 'sequence'}, 'degenerate', 'no scale'),
    ((S, S), {'measure': 'points'}, 'invalidInput', 'measure must be'),
    ((S, S), {'measure': 'camera'}, 'invalidInput', 'quaternions (F x 4)'),
    ((S, S), CAMERA, 'invalidInput', 'true_quaternions (F x 4) or tracks'),
    ((S, S), {**CAMERA, 'true_quaternions': Q, 'tracks': W}, 'invalidInput', 'not both'),
    ((S, S), {'quaternions': rng.standard_normal((3, 4))}, 'invalidInput', 'quaternions must be a real F x 4'),
    ((S, S), {'quaternions': np.vstack([Q[0], np.zeros(4)])}, 'invalidInput', 'quaternions[1] is zero'),
    ((S, S), {'true_quaternions': np.vstack([Q[0], [np.nan, 0, 0, 1]])}, 'invalidInput', 'true_quaternions must be finite'),
    ((S, S), {'tracks': rng.standard_normal((2, 5, 2))}, 'invalidInput', 'tracks must be F x P x 2'),
    ((S, S), {'tracks': np.where(np.arange(8).reshape(2, 4, 1) == 5, np.inf, W)}, 'invalidInput', 'tracks must be finite'),
    ((S, S), {**CAMERA, 'tracks': line_tracks}, 'degenerate', 'frame 1'),
]


@pytest.mark.parametrize('arguments, options, kind, words', REFUSED)
def test_refusals(arguments, options, kind, words):
    with pytest.raises(shapebasis.ReconstructionError) as raised:
        reconstruction_error(*arguments, **options)
    assert raised.value.identifier == 'reconstructionError:' + kind
    assert words in str(raised.value)


@pytest.mark.parametrize('arguments, options', [
    (('abc', S), {}),
    ((S, S + 1j), {}),
    ((S, S > 0), {}),
    ((S, S), {'measure': 3}),
    ((S, S), {'quaternions': 'q'}),
])
def test_wrong_types(arguments, options):
    with pytest.raises(TypeError):
        reconstruction_error(*arguments, **options)


def test_same_as_the_toolbox_in_octave(octave):
    rng = np.random.default_rng(11)
    P, F = 9, 5
    truth = rng.standard_normal((F, P, 3))
    shapes = truth + 0.2 * rng.standard_normal((F, P, 3)) + rng.standard_normal((F, 1, 3))
    shapes[2] *= 1e-3
    Qs = rng.standard_normal((F, 4))
    trueQ = rng.standard_normal((F, 4))
    tracks = np.stack([truth[f] @ rotation_of(trueQ[f])[:2].T for f in range(F)]) + 0.1 * rng.standard_normal((F, P, 2))
    out = octave("""
      S = permute(shapes, [3, 2, 1]); T = permute(truth, [3, 2, 1]); W = permute(tracks, [3, 2, 1]);
      [out.frame, out.framePer, out.frameAligned] = reconstructionError(S, T);
      [out.sequence, out.sequencePer] = reconstructionError(S, T, 'Measure', 'sequence');
      [out.camera, out.cameraPer] = reconstructionError(S, T, 'Measure', 'camera', 'Quaternions', Q', 'TrueQuaternions', trueQ');
      [out.tracks, out.tracksPer] = reconstructionError(S, T, 'Measure', 'camera', 'Quaternions', Q', 'Tracks', W);
    """, shapes=shapes, truth=truth, tracks=tracks, Q=Qs, trueQ=trueQ)
    e, per, aligned = reconstruction_error(shapes, truth, full=True)
    np.testing.assert_allclose(per, out['framePer'].ravel(), rtol=1e-12)
    np.testing.assert_allclose(aligned, out['frameAligned'].transpose(2, 1, 0), rtol=1e-12, atol=1e-14)
    e, per, _ = reconstruction_error(shapes, truth, measure='sequence', full=True)
    np.testing.assert_allclose(per, out['sequencePer'].ravel(), rtol=1e-12)
    e, per, _ = reconstruction_error(shapes, truth, measure='camera', quaternions=Qs, true_quaternions=trueQ, full=True)
    np.testing.assert_allclose(per, out['cameraPer'].ravel(), rtol=1e-12)
    e, per, _ = reconstruction_error(shapes, truth, measure='camera', quaternions=Qs, tracks=tracks, full=True)
    np.testing.assert_allclose(per, out['tracksPer'].ravel(), rtol=1e-12)
    assert e == pytest.approx(float(out['tracks']), rel=1e-12)
