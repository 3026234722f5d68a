"""reconstruct_shape on synthetic tracks: the result's layout against an
independent reprojection, accuracy on noise-free tracks, repeatability,
missing points, display, output_fcn and warnings."""
import warnings

import numpy as np
import pytest

import shapebasis
from conftest import rotation_of, synthetic_sequence, turning_sequence


@pytest.fixture(scope='module')
def noise_free():
    W, S = synthetic_sequence(25, 40, 2, 0, 1)
    shapes, info = shapebasis.reconstruct_shape(W, 2, display='off')
    return W, S, shapes, info


def test_noise_free_tracks_come_back(noise_free):
    W, S, shapes, info = noise_free
    assert shapebasis.reconstruction_error(shapes, S) < 1e-3
    assert info['converged'] and info['start'] in ('nonrigid', 'leading')
    assert info['path'] in ('coarseToFine', 'direct', 'depthPrior', 'leading', 'cameraPrior')
    assert info['stages'][-1, 0] == 2


def test_leading_start(noise_free):
    W, S, _, _ = noise_free
    shapes, info = shapebasis.reconstruct_shape(W, 2, display='off', start='leading')
    assert info['start'] == 'leading'
    assert shapebasis.reconstruction_error(shapes, S) < 1e-3


def test_no_leading_path_where_its_start_agrees(noise_free):
    """The two factorization starts of this body give the same cameras, so
    the automatic start runs no third path: the output function sees the
    same iterations as with start='nonrigid', and the result is the same."""
    W, S, shapes, info = noise_free
    counts = []
    results = []
    for start in ('auto', 'nonrigid'):
        seen = []
        results.append(shapebasis.reconstruct_shape(W, 2, display='off', start=start,
                                                    output_fcn=lambda shapes, state: seen.append(state['iteration'])))
        counts.append(len(seen))
    assert counts[0] == counts[1] > 0
    assert np.array_equal(results[0][0], results[1][0])
    assert results[0][1]['log_likelihood'] == results[1][1]['log_likelihood']


def test_result_layout(noise_free):
    """Every array in the package's layout: the model rebuilds the shapes,
    and the cameras and translations reproject them onto W."""
    W, S, shapes, info = noise_free
    F, P = 40, 25
    assert shapes.shape == (F, P, 3) and shapes.flags['C_CONTIGUOUS']
    assert info['basis'].shape == (3, P, 3)
    assert info['coefficients'].shape == (F, 2)
    assert info['frame_rotations'].shape == (F, 3, 3) and info['camera_turn'].shape == (3,)
    assert info['quaternions'].shape == (F, 4) and info['translations'].shape == (F, 2)
    assert info['history'].shape == (info['iterations'], 6)
    assert info['stages'].shape[1] == 6
    assert set(info['timing']) == {'start', 'posterior', 'basis', 'rotations', 'total'}
    model = info['basis'][0] + np.einsum('fk,kpc->fpc', info['coefficients'], info['basis'][1:])
    model = np.einsum('fpj,fij->fpi', model, info['frame_rotations'])
    np.testing.assert_allclose(shapes, model, atol=1e-12 * np.abs(shapes).max())
    np.testing.assert_allclose(np.linalg.norm(info['quaternions'], axis=1), 1, atol=1e-12)
    np.testing.assert_allclose(shapes.mean(axis=1), 0, atol=1e-12 * np.abs(shapes).max())
    reprojected = np.stack([shapes[f] @ rotation_of(info['quaternions'][f])[:2].T + info['translations'][f]
                            for f in range(F)])
    assert np.abs(reprojected - W).max() < 1e-4 * np.abs(W).max()
    assert info['history'][-1, 0] < 1e-4


def test_shape_std_in_the_shapes_layout_and_units():
    """shape_std is each point's deviation in W's units: tracks scaled by 8
    give deviations 8 times as large, point for point (and white_noise_std),
    and the same relative ones (relative_shape_std, frame_depth_std)."""
    W, S = synthetic_sequence(20, 30, 1, 1e-2, 4)
    shapes, info = shapebasis.reconstruct_shape(W, 1, display='off')
    scaled_shapes, scaled = shapebasis.reconstruct_shape(8 * W, 1, display='off')
    std = info['shape_std']
    assert std.shape == shapes.shape and np.all(np.isfinite(std)) and np.all(std > 0)
    # Deviations of the order of the noise, not of the shape.
    assert 1e-4 < np.median(std) < 0.1
    np.testing.assert_allclose(scaled['shape_std'], 8 * std, rtol=1e-6)
    summary = np.sqrt(np.mean(std ** 2) / np.mean(shapes ** 2))
    np.testing.assert_allclose(info['relative_shape_std'], summary, rtol=1e-12)
    np.testing.assert_allclose(scaled['relative_shape_std'], summary, rtol=1e-6)
    # Each frame's depth deviation is relative to the frame's size: the same
    # for the scaled tracks.
    depth = info['frame_depth_std']
    assert depth.shape == (shapes.shape[0],) and np.all(np.isfinite(depth)) and np.all(depth > 0)
    np.testing.assert_allclose(scaled['frame_depth_std'], depth, rtol=1e-6)
    # The noise read from the residual's white part: here the residual is
    # the tracks' noise, all of it white.
    white = info['white_noise_std']
    assert 0.9 * np.sqrt(info['noise_variance']) < white <= np.sqrt(info['noise_variance'])
    np.testing.assert_allclose(scaled['white_noise_std'], 8 * white, rtol=1e-6)


def test_identical_calls_identical_and_lists_taken(noise_free):
    W, S, shapes, info = noise_free
    again, again_info = shapebasis.reconstruct_shape(W.tolist(), 2, display='off')
    assert np.array_equal(again, shapes)
    assert np.array_equal(again_info['quaternions'], info['quaternions'])
    assert again_info['iterations'] == info['iterations']


def test_both_solvers_reach_the_same_fit(noise_free):
    """The quasi-Newton default and the alternating solver end at the same
    shapes; each reports what it measures."""
    W, S, shapes, info = noise_free
    alternating, alternating_info = shapebasis.reconstruct_shape(W, 2, display='off', solver='alternating')
    assert shapebasis.reconstruction_error(alternating, shapes) < 1e-3
    assert info['evaluations'] > 0 and np.isfinite(info['gradient_size'])
    assert alternating_info['evaluations'] == 0 and np.isnan(alternating_info['gradient_size'])
    assert info['log_likelihood'] >= alternating_info['log_likelihood'] - 1e-3 * abs(info['log_likelihood'])


def test_missing_points_are_counted_and_filled():
    W, S = synthetic_sequence(25, 50, 2, 0, 4)
    rng = np.random.default_rng(4)
    gone = rng.random((50, 25)) < 0.2
    W[gone] = np.nan
    W[7, 3, 0] = np.nan                       # one coordinate marks the point missing
    shapes, info = shapebasis.reconstruct_shape(W, 2, display='off')
    assert info['missing'] == np.count_nonzero(gone | np.isnan(W[:, :, 0]))
    assert np.all(np.isfinite(shapes))
    assert shapebasis.reconstruction_error(shapes, S) < 1e-2


def test_rigid_and_given_rotations():
    W, S = synthetic_sequence(15, 20, 0, 0, 5)
    shapes, info = shapebasis.reconstruct_shape(W, 0, display='off')
    assert info['start'] == 'rigid' and info['coefficients'].shape == (20, 0)
    assert info['basis'].shape == (1, 15, 3)
    assert shapebasis.reconstruction_error(shapes, S) < 1e-3
    for scale in (1e160, 1e-160):
        given, given_info = shapebasis.reconstruct_shape(W, 0, display='off', quaternions=scale * info['quaternions'])
        assert given_info['start'] == 'given'
        assert shapebasis.reconstruction_error(given, S) < 1e-3


def test_display_goes_to_sys_stdout(capsys):
    W, _ = synthetic_sequence(12, 10, 1, 0.01, 6)
    shapebasis.reconstruct_shape(W, 1, display='off', max_iterations=1000)
    assert capsys.readouterr().out == ''
    shapebasis.reconstruct_shape(W, 1, max_iterations=1000)
    final = capsys.readouterr().out
    assert final.startswith('reconstructShape: ') and final.count('\n') == 1
    _, info = shapebasis.reconstruct_shape(W, 1, display='iter', max_iterations=1000)
    assert capsys.readouterr().out.count('\n') >= info['iterations'] + 1


def test_output_fcn_sees_every_iteration():
    W, _ = synthetic_sequence(12, 10, 1, 0.01, 6)
    seen = []

    def record(shapes, state):
        assert shapes.shape == (10, 12, 3)
        assert state['quaternions'].shape == (10, 4)
        seen.append((state['iteration'], state['modes'], state['rms']))

    _, info = shapebasis.reconstruct_shape(W, 1, display='off', coarse_to_fine=False, start='nonrigid',
                                           camera_prior=0, output_fcn=record)
    assert [s[0] for s in seen] == list(range(1, info['iterations'] + 1))
    assert all(s[1] == 1 for s in seen)
    np.testing.assert_allclose([s[2] for s in seen], info['history'][:, 0], rtol=1e-12)


def test_exception_in_output_fcn_stops_the_call():
    W, _ = synthetic_sequence(12, 10, 1, 0.01, 6)
    calls = []

    class Stop(Exception):
        pass

    def stop(shapes, state):
        calls.append(state['iteration'])
        raise Stop('enough')

    with pytest.raises(Stop, match='enough'):
        shapebasis.reconstruct_shape(W, 1, display='off', output_fcn=stop)
    assert calls == [1]


def test_not_converged_warns_and_returns():
    W = np.random.default_rng(2).standard_normal((8, 10, 2))
    with pytest.warns(shapebasis.NotConvergedWarning, match='stopped at 2 iterations') as caught:
        shapes, info = shapebasis.reconstruct_shape(W, 1, display='off', max_iterations=2, tolerance=0,
                                                    search=False)
    # Random tracks fix no depth either: the weak-motion warning may come
    # first.
    warning = next(w.message for w in caught if isinstance(w.message, shapebasis.NotConvergedWarning))
    assert isinstance(warning, shapebasis.ReconstructionWarning)
    assert warning.identifier == 'reconstructShape:notConverged'
    assert not info['converged'] and shapes.shape == (8, 10, 3)
    with warnings.catch_warnings():
        warnings.simplefilter('error', shapebasis.ReconstructionWarning)
        warnings.simplefilter('ignore', shapebasis.WeakMotionWarning)
        with pytest.raises(shapebasis.NotConvergedWarning):
            shapebasis.reconstruct_shape(W, 1, display='off', max_iterations=2, tolerance=0)


def test_camera_that_never_turns_warns_of_weak_motion():
    _, S = synthetic_sequence(15, 20, 1, 0, 6)
    W = np.ascontiguousarray(S[:, :, :2])
    Q = np.tile([1.0, 0, 0, 0], (20, 1))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter('always')
        shapes, info = shapebasis.reconstruct_shape(W, 1, display='off', quaternions=Q, max_iterations=50)
    assert any(isinstance(w.message, shapebasis.WeakMotionWarning) for w in caught)
    assert info['depth_determination'] < 1e-12
    assert info['depth_std'] > 0.04
    assert np.abs(shapes[:, :, 2]).max() < 1e-9 * np.abs(shapes).max()


def test_depth_prior_gives_a_camera_that_never_turns_a_bounded_depth():
    """A rigid body before a fixed camera: with the depth kept, the rigid
    fit's depth has no bottom and runs off; the depth prior holds it to
    about the body's in-image size, the call converges, and it still
    warns that the tracks do not determine the depth."""
    _, S = synthetic_sequence(15, 20, 0, 0, 6)
    W = np.ascontiguousarray(S[:, :, :2]) + 1e-3 * np.random.default_rng(2).standard_normal((20, 15, 2))
    runs = {}
    for prior in (0, 4):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter('always')
            runs[prior] = shapebasis.reconstruct_shape(W, 0, display='off', depth_prior=prior,
                                                       undetermined_depth='estimated', object_frame='model')
        assert any(isinstance(w.message, shapebasis.WeakMotionWarning) for w in caught)
    shapes, info = runs[4]
    assert info['converged'] and info['depth_excess'] <= 3
    assert np.linalg.norm(shapes) < 3 * np.linalg.norm(S)
    assert runs[0][1]['depth_excess'] > info['depth_excess']


def test_depth_deeper_than_the_images_show_is_flagged_and_returned_flat():
    # Two modes fitted to a body that deforms far in four, under a quarter
    # turn: the fit's depth settles (determined to 1 %) at over twice the
    # shapes' spread in the images, where no right fit reaches.
    W, S = turning_sequence(30, 100, 4, 1e-3, 5, np.pi / 2)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter('always')
        shapes, info = shapebasis.reconstruct_shape(W, 2, display='off', object_frame='model')
        deep, _ = shapebasis.reconstruct_shape(W, 2, display='off', object_frame='model',
                                               undetermined_depth='estimated')
    kinds = {type(w.message) for w in caught}
    assert shapebasis.ImplausibleDepthWarning in kinds and shapebasis.WeakMotionWarning not in kinds
    assert not info['converged'] and info['depth_excess'] > 1.5
    for f in range(W.shape[0]):
        view = rotation_of(info['quaternions'][f])[2]
        assert np.abs((shapes[f] - shapes[f].mean(axis=0)) @ view).max() < 1e-8 * np.abs(shapes[f]).max()
    assert shapebasis.reconstruction_error(shapes, S) < shapebasis.reconstruction_error(deep, S)


def test_camera_prior_steadies_the_cameras():
    """A camera turning steadily about one axis, tracks with much noise: a
    strong camera prior makes the fitted cameras (in the model's frame, the
    fit's own) turn more steadily than the tracks alone (0) do, at some
    cost to the tracks' likelihood; None is the default call itself."""
    _, S = synthetic_sequence(12, 30, 1, 0, 3)
    rng = np.random.default_rng(5)
    W = np.empty((30, 12, 2))
    for f in range(30):
        a = 0.05 * f
        R = np.array([[np.cos(a), 0, np.sin(a)], [0, 1, 0], [-np.sin(a), 0, np.cos(a)]])
        W[f] = S[f] @ R[:2].T + 0.05 * rng.standard_normal((12, 2))

    def turn_change(info):
        R = [rotation_of(q) for q in info['quaternions']]
        v = []
        for a, b in zip(R[:-1], R[1:]):
            D = b @ a.T
            angle = np.arccos(np.clip((np.trace(D) - 1) / 2, -1, 1))
            axis = np.array([D[2, 1] - D[1, 2], D[0, 2] - D[2, 0], D[1, 0] - D[0, 1]])
            v.append(angle * axis / max(2 * np.sin(angle), 1e-300))
        return np.sqrt(np.mean(np.sum(np.diff(np.array(v), axis=0) ** 2, axis=1)))

    runs = {}
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        for name, options in (('default', {}), ('auto', {'camera_prior': None}), ('off', {'camera_prior': 0}),
                              ('steady', {'camera_prior': 1e-3})):
            runs[name] = shapebasis.reconstruct_shape(W, 1, display='off', object_frame='model', **options)
    assert np.array_equal(runs['default'][0], runs['auto'][0])
    assert runs['default'][1]['log_likelihood'] == runs['auto'][1]['log_likelihood']
    assert turn_change(runs['steady'][1]) < 0.5 * turn_change(runs['off'][1])
    assert runs['steady'][1]['log_likelihood'] < runs['off'][1]['log_likelihood']


def test_steady_camera_keeps_a_leaning_body_in_the_worlds_frame():
    """A body that leans as a whole (up to 0.15 radians) before a camera
    turning 0.1 radians a frame: by default the lean stays in the shapes and
    the turn is reported; in the least-deformation frame the lean goes to
    the cameras and one alignment of the sequence no longer fits."""
    F, P = 100, 30
    rng = np.random.default_rng(5)
    H = rng.standard_normal((3, P, 3))
    H[1:] /= np.arange(2, 4)[:, None, None]
    z = np.cumsum(0.3 * rng.standard_normal((F, 2)), axis=0)
    S = H[0] + np.einsum('fk,kpc->fpc', z - z.mean(axis=0), H[1:])
    W = np.empty((F, P, 2))
    tilt = np.array([[1, 0, 0], [0, np.cos(0.3), -np.sin(0.3)], [0, np.sin(0.3), np.cos(0.3)]])
    for f in range(F):
        t, b = 0.1 * f, 0.15 * np.sin(0.2 * (f + 1))
        R = np.array([[np.cos(t), 0, np.sin(t)], [0, 1, 0], [-np.sin(t), 0, np.cos(t)]]) @ tilt
        S[f] = S[f] @ np.array([[np.cos(b), -np.sin(b), 0], [np.sin(b), np.cos(b), 0], [0, 0, 1]]).T
        W[f] = S[f] @ R[:2].T
    shapes, info = shapebasis.reconstruct_shape(W, 2, display='off')
    flat, flat_info = shapebasis.reconstruct_shape(W, 2, display='off', object_frame='least_deformation')
    assert shapebasis.reconstruction_error(shapes, S) < 1e-3
    steady = shapebasis.reconstruction_error(shapes, S, measure='sequence')
    least = shapebasis.reconstruction_error(flat, S, measure='sequence')
    assert least > 0.12 and steady < 0.5 * least, (steady, least)
    assert abs(np.linalg.norm(info['camera_turn']) - 0.1) < 2e-3
    assert np.all(np.isnan(flat_info['camera_turn']))


def test_damaged_or_small_tracks_are_flagged_not_converged():
    # One gross outlier: the clean fit is right and raises no flag; with one
    # entry shifted by 10 the shapes go wrong, and the call says so.
    W, S = synthetic_sequence(30, 40, 1, 1e-3, 8)
    flags = (shapebasis.FewViewsWarning, shapebasis.FewPointsWarning, shapebasis.SparseTracksWarning,
             shapebasis.OutlierWarning)

    def run(W, K):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter('always')
            shapes, info = shapebasis.reconstruct_shape(W, K, display='off')
        return shapes, info, [w.message for w in caught if isinstance(w.message, flags)]

    shapes, info, raised = run(W, 1)
    clean = shapebasis.reconstruction_error(shapes, S)
    assert raised == [] and info['converged'] and clean < 0.01
    damaged = W.copy()
    damaged[20, 9, 0] += 10
    shapes, info, raised = run(damaged, 1)
    assert shapebasis.reconstruction_error(shapes, S) > 5 * clean
    assert [type(w) for w in raised] == [shapebasis.OutlierWarning] and not info['converged']
    assert raised[0].identifier == 'reconstructShape:outlier'
    assert str(raised[0]).startswith('Point 10 of frame 21 lies ')
    # Two views leave a rigid shape's depth free.
    W, S = synthetic_sequence(12, 2, 0, 1e-3, 3)
    _, info, raised = run(W, 0)
    assert [w.identifier for w in raised] == ['reconstructShape:fewViews'] and not info['converged']
