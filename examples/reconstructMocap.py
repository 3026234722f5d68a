"""Reconstructs a person picking something up from the 2-D tracks alone with
shapebasis.reconstruct_shape (K = 3 modes, the defaults), prints e3D against
the true motion-capture shapes and writes a figure: the skeleton, true
against reconstructed, in four frames from the front and from the side.

usage: python reconstructMocap.py [FIGURE.png] [SEQUENCE.mat]

The sequence defaults to data/pickup.mat beside this folder (or in
$SHAPEBASIS_DATA_DIR), the figure to reconstructMocap.png in the current
folder. Exits with status 1 when e3D is above 0.06.
"""
import os
import sys

import matplotlib
matplotlib.use('Agg')
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import scipy.io  # noqa: E402

import shapebasis  # noqa: E402

K = 3
PASS_MARK = 0.06


def load_sequence(path):
    """Tracks (F, P, 2), true shapes (F, P, 3) and bones (L, 2, from 0) from
    a .mat file holding W (2F x P), S (3F x P) and bones (L x 2, from 1)."""
    data = scipy.io.loadmat(path)
    P = data['W'].shape[1]
    F = data['W'].shape[0] // 2
    W = data['W'].reshape(F, 2, P).transpose(0, 2, 1)
    S = data['S'].reshape(F, 3, P).transpose(0, 2, 1)
    return np.ascontiguousarray(W), np.ascontiguousarray(S), data['bones'].astype(int) - 1


def draw(path, truth, aligned, bones, frames):
    figure = plt.figure(figsize=(13, 7))
    centred = truth - truth.mean(axis=1, keepdims=True)
    both = np.concatenate([centred[frames].reshape(-1, 3), aligned.reshape(-1, 3)])
    low, high = both.min(axis=0), both.max(axis=0)
    for row, (name, azimuth) in enumerate((('front', -90), ('side', 0))):
        for column, f in enumerate(frames):
            axes = figure.add_subplot(2, len(frames), row * len(frames) + column + 1, projection='3d')
            for a, b in bones:
                axes.plot(*centred[f][[a, b]].T, color='tab:blue', linewidth=3)
                axes.plot(*aligned[column][[a, b]].T, color='tab:red', linewidth=1.2)
            axes.set_xlim(low[0], high[0])
            axes.set_ylim(low[1], high[1])
            axes.set_zlim(low[2], high[2])
            axes.view_init(elev=10, azim=azimuth)
            axes.set_title('frame %d, %s' % (f, name), fontsize=9)
            axes.set_xticks([])
            axes.set_yticks([])
            axes.set_zticks([])
    figure.suptitle('pickup: true (blue) against reconstructed (red), K = %d' % K)
    figure.savefig(path, dpi=80)
    plt.close(figure)


def main(argv):
    figure_path = argv[1] if len(argv) > 1 else 'reconstructMocap.png'
    here = os.path.dirname(os.path.abspath(__file__))
    data_dir = os.environ.get('SHAPEBASIS_DATA_DIR', os.path.join(here, '..', 'data'))
    sequence = argv[2] if len(argv) > 2 else os.path.join(data_dir, 'pickup.mat')
    W, S, bones = load_sequence(sequence)
    F, P = W.shape[:2]
    print('reconstructMocap.py: %s, %d frames of %d points, %d bones; K = %d modes'
          % (os.path.basename(sequence), F, P, len(bones), K))
    shapes, info = shapebasis.reconstruct_shape(W, K)
    e3d = shapebasis.reconstruction_error(shapes, S)
    print('e3D against the truth %.4f after %d iterations (%s, %s path, %.1f s)'
          % (e3d, info['iterations'], 'converged' if info['converged'] else 'not converged', info['path'],
             info['timing']['total']))
    frames = np.linspace(0, F - 1, 4).round().astype(int)
    _, _, aligned = shapebasis.reconstruction_error(shapes[frames], S[frames], full=True)
    draw(figure_path, S, aligned, bones, frames)
    print('figure written to %s' % figure_path)
    if not e3d <= PASS_MARK:
        print('verdict: e3D %.4f is above %.2f' % (e3d, PASS_MARK))
        return 1
    print('verdict: e3D %.4f is within %.2f' % (e3d, PASS_MARK))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
