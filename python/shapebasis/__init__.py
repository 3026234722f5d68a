"""Deforming 3-D shapes and camera motion from 2-D tracks (orthographic camera).

reconstruct_shape(W, K, **options) reconstructs the shape of every frame
from tracked image points with a mean shape and K deformation modes; it runs
the same compiled core as the toolbox's reconstructShape in Octave and
MATLAB. reconstruction_error(shapes, truth, ...) measures reconstructed
shapes against true ones, as the toolbox's reconstructionError does.

Arrays are numpy arrays in C order: W is F x P x 2 (frame f's point p at
W[f, p]), shapes F x P x 3, quaternions F x 4 (scalar part first).
"""
from ._exceptions import (FewPointsWarning, FewViewsWarning, ImplausibleDepthWarning, NotConvergedWarning,
                          OutlierWarning, ReconstructionError, ReconstructionWarning, SparseTracksWarning,
                          WeakMotionWarning)
from ._reconstruct import reconstruct_shape
from ._error import reconstruction_error

__all__ = ['reconstruct_shape', 'reconstruction_error', 'ReconstructionError', 'ReconstructionWarning',
           'NotConvergedWarning', 'ImplausibleDepthWarning', 'WeakMotionWarning', 'FewViewsWarning',
           'FewPointsWarning', 'SparseTracksWarning', 'OutlierWarning']
