"""Window statistics, the stillness test and the initial attitude on numpy
arrays of samples, shape (n, 3).

The statistics skip samples with a non-finite component; a window with no
usable sample gives zeros. The stillness thresholds are in the unit of the
samples: `max_variance` (largest per-axis population variance, inclusive) in
its square, `min_norm` and `max_norm` (inclusive band of the mean sample norm)
in the unit itself. The library has no defaults for them.
"""

import numpy as np

from . import _arrays
from . import exports as _c


def mean(samples):
    """Mean x, y, z of the usable samples, shape (3,)."""
    s = _arrays.series(samples, "samples", 3)
    out = np.empty(3)
    _arrays.call(_c.GetMeanVector3, s, s.shape[0], out)
    return out


def variance(samples):
    """Per-axis population variance (divisor n) of the usable samples, (3,)."""
    s = _arrays.series(samples, "samples", 3)
    out = np.empty(3)
    _arrays.call(_c.GetVarianceVector3, s, s.shape[0], out)
    return out


def mean_norm(samples):
    """Mean Euclidean norm of the usable samples."""
    s = _arrays.series(samples, "samples", 3)
    out = np.empty(1)
    _arrays.call(_c.GetMeanNorm, s, s.shape[0], out)
    return float(out[0])


def _thresholds(max_variance, min_norm, max_norm):
    return (_arrays.scalar(max_variance, "max_variance"), _arrays.scalar(min_norm, "min_norm"),
            _arrays.scalar(max_norm, "max_norm"))


def is_still(acc, *, max_variance, min_norm, max_norm):
    """Whether the accelerometer window `acc` (n, 3) was recorded at rest:
    every axis variance at most `max_variance` and the mean norm within
    [min_norm, max_norm]. Fewer than two samples, or invalid thresholds, are
    never still."""
    a = _arrays.series(acc, "acc", 3)
    out = np.zeros(1, dtype=np.int32)
    _arrays.call(_c.IsStableAccWindow, a, a.shape[0], *_thresholds(max_variance, min_norm, max_norm),
                 out)
    return bool(out[0])


def initial_quaternion(acc, *, max_variance, min_norm, max_norm):
    """The attitude (roll and pitch from gravity, yaw 0) of a still window
    `acc` (n, 3), as w, x, y, z. Raises OrvantaError when the window is not
    still or its mean vector vanishes."""
    a = _arrays.series(acc, "acc", 3)
    out = np.empty(4)
    _arrays.call(_c.GetInitialQuaternionFromAcc, a, a.shape[0],
                 *_thresholds(max_variance, min_norm, max_norm), out,
                 reason="the window is not still under the given thresholds, "
                        "or its mean vector is zero")
    return out
