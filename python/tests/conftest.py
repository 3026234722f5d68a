"""Shared fixtures of the shapebasis tests: synthetic tracks and a way to run
the toolbox in Octave on the same data."""
import os
import shutil
import subprocess

import numpy as np
import pytest
import scipy.io


def rotation_of(q):
    """The rotation matrix of q / |q| (Hamilton, scalar part first), written
    out here independently of the package."""
    w, x, y, z = np.asarray(q, dtype=float) / np.linalg.norm(q)
    return np.array([[w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z]])


def synthetic_sequence(P, F, K, noise, seed):
    """Random rotations, a random basis of K modes, N(0, I) coefficients and
    per-frame image offsets: W (F, P, 2) and the true shapes S (F, P, 3)."""
    rng = np.random.default_rng(seed)
    H = rng.standard_normal((K + 1, P, 3))
    H[1:] /= np.arange(2, K + 2)[:, None, None]
    S = H[0] + np.einsum('fk,kpc->fpc', rng.standard_normal((F, K)), H[1:])
    W = np.empty((F, P, 2))
    for f in range(F):
        R = rotation_of(rng.standard_normal(4))
        W[f] = S[f] @ R[:2].T + rng.standard_normal(2) + noise * rng.standard_normal((P, 2))
    return W, S


def turning_sequence(P, F, K, noise, seed, turn):
    """A camera turning steadily by turn (radians over the sequence) about a
    tilted axis, before a body whose K modes' coefficients follow a random
    walk (a body that deforms slowly and far): W (F, P, 2), S (F, P, 3)."""
    rng = np.random.default_rng(seed)
    H = rng.standard_normal((K + 1, P, 3))
    H[1:] /= np.arange(2, K + 2)[:, None, None]
    z = np.cumsum(0.3 * rng.standard_normal((F, K)), axis=0)
    z -= z.mean(axis=0)
    S = H[0] + np.einsum('fk,kpc->fpc', z, H[1:])
    c, s = np.cos(0.3), np.sin(0.3)
    tilt = np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
    W = np.empty((F, P, 2))
    for f in range(F):
        t = turn * f / (F - 1)
        R = np.array([[np.cos(t), 0, np.sin(t)], [0, 1, 0], [-np.sin(t), 0, np.cos(t)]]) @ tilt
        W[f] = S[f] @ R[:2].T + noise * rng.standard_normal((P, 2))
    return W, S


def octave_or_skip():
    octave = os.environ.get('SHAPEBASIS_OCTAVE') or shutil.which('octave-cli')
    toolbox = os.environ.get('SHAPEBASIS_TOOLBOX_DIR')
    if not octave or not os.path.exists(octave):
        pytest.skip('octave-cli is not available')
    if not toolbox or not os.path.exists(os.path.join(toolbox, 'reconstructShape.m')):
        pytest.skip('the built toolbox folder is not known (SHAPEBASIS_TOOLBOX_DIR)')
    return octave, toolbox


@pytest.fixture
def octave(tmp_path):
    """run(code, **inputs) -> outputs: saves the inputs to a .mat file, runs
    code in octave-cli with the toolbox on the path (the inputs loaded as
    variables; the code must leave a struct `out`) and returns out's fields."""
    executable, toolbox = octave_or_skip()

    def run(code, **inputs):
        source = str(tmp_path / 'inputs.mat')
        target = str(tmp_path / 'outputs.mat')
        scipy.io.savemat(source, inputs)
        script = ("addpath('%s'); load('%s'); %s\nsave('-v6', '%s', '-struct', 'out');"
                  % (toolbox, source, code, target))
        done = subprocess.run([executable, '--norc', '--no-gui', '--no-window-system', '--eval', script],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
        return {k: v for k, v in scipy.io.loadmat(target, squeeze_me=False).items() if not k.startswith('__')}

    return run
