"""The package's exception and warning classes."""


class ReconstructionError(ValueError):
    """A refused input. identifier is the toolbox's, e.g.
    'reconstructShape:tooManyModes' or 'reconstructionError:degenerate'."""

    def __init__(self, identifier, message):
        super().__init__(message)
        self.identifier = identifier


class ReconstructionWarning(UserWarning):
    """A result that is returned but to be read with care. identifier is the
    toolbox's, e.g. 'reconstructShape:notConverged'."""

    identifier = 'reconstructShape:warning'


class NotConvergedWarning(ReconstructionWarning):
    """A stage stopped at max_iterations before its fixed point."""

    identifier = 'reconstructShape:notConverged'


class ImplausibleDepthWarning(ReconstructionWarning):
    """The shapes reach far deeper along the viewing directions than they
    spread in the images (info['depth_excess'] above 1.5); info['converged']
    is then False."""

    identifier = 'reconstructShape:implausibleDepth'


class WeakMotionWarning(ReconstructionWarning):
    """The tracks do not determine depth: its relative standard deviation
    along the direction the cameras see least (info['depth_std']) is above
    0.04."""

    identifier = 'reconstructShape:weakMotion'


class FewViewsWarning(ReconstructionWarning):
    """Too few frames for the model: 2F below 3(K + 2) (two orthographic
    views leave a rigid shape's depth free); info['converged'] is then
    False."""

    identifier = 'reconstructShape:fewViews'


class FewPointsWarning(ReconstructionWarning):
    """Too few points for the model: P below 3K + 4, so the centred tracks
    cannot hold the mean shape and its K modes; info['converged'] is then
    False."""

    identifier = 'reconstructShape:fewPoints'


class SparseTracksWarning(ReconstructionWarning):
    """So many entries missing that the observed values are fewer than twice
    the model's parameters; info['converged'] is then False."""

    identifier = 'reconstructShape:sparseTracks'


class OutlierWarning(ReconstructionWarning):
    """An observed entry lies more than 10 times the noise level of the
    others from the fit (a gross outlier); info['converged'] is then
    False."""

    identifier = 'reconstructShape:outlier'


_WARNING_CLASSES = {cls.identifier: cls for cls in (NotConvergedWarning, ImplausibleDepthWarning, WeakMotionWarning,
                                                    FewViewsWarning, FewPointsWarning, SparseTracksWarning,
                                                    OutlierWarning)}


def warning_for(identifier, message):
    """The warning instance to raise for one of the core's warnings."""
    cls = _WARNING_CLASSES.get(identifier)
    if cls is None:
        warning = ReconstructionWarning(message)
        warning.identifier = identifier
        return warning
    return cls(message)
