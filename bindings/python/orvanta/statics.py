"""Window statistics, the stillness test and the initial attitude on numpy
arrays of samples, shape (n, 3).

The statistics skip samples with a non-finite component (a missing sample);
a window with no usable sample gives NaN (the library writes zeros there).

The stillness thresholds are in the unit of the samples: `max_variance`
(largest per-axis population variance, inclusive) in its square, `min_norm`
and `max_norm` (inclusive band of the mean sample norm) in the unit itself.
Their defaults are those of the batch command and the demo, for m/s^2:
variance at most 0.01 (m/s^2)^2 and a mean norm within 10 % of 9.80665 m/s^2.
They must be finite with max_variance >= 0 and 0 < min_norm <= max_norm
(ValueError otherwise; the library would call the window not still).
"""

from typing import Any, Tuple

import numpy as np
import numpy.typing as npt

from . import _arrays
from . import exports as _c
from ._arrays import Float64Array
from .attitude import GRAVITY

__all__ = ["STILL_MAX_VARIANCE", "STILL_MIN_NORM", "STILL_MAX_NORM", "mean", "variance",
           "mean_norm", "is_still", "initial_quaternion"]

STILL_MAX_VARIANCE = 0.01
"""Default largest per-axis variance of a still window, (m/s^2)^2."""
STILL_MIN_NORM = 0.9 * GRAVITY
"""Default lower edge of a still window's mean norm, m/s^2 (8.825985)."""
STILL_MAX_NORM = 1.1 * GRAVITY
"""Default upper edge of a still window's mean norm, m/s^2 (10.787315)."""


def _none_usable(s: Float64Array) -> bool:
    return not bool(_arrays.finite_rows(s).any())


def _window_statistic(export: Any, samples: npt.ArrayLike, width: int) -> Float64Array:
    """The export's statistic of a window (width values), NaN when no row is usable."""
    s = _arrays.series(samples, "samples", 3)
    if _none_usable(s):
        return np.full(width, np.nan)
    out = np.empty(width)
    _arrays.call(export, s, s.shape[0], out)
    return out


def mean(samples: npt.ArrayLike) -> Float64Array:
    """Mean of the usable samples.

    Parameters
    ----------
    samples : array_like, shape (n, 3)

    Returns
    -------
    ndarray, shape (3,)
        Mean x, y, z of the rows without a non-finite value; NaN when there
        is none.
    """
    return _window_statistic(_c.GetMeanVector3, samples, 3)


def variance(samples: npt.ArrayLike) -> Float64Array:
    """Per-axis population variance (divisor n) of the usable samples.

    Parameters
    ----------
    samples : array_like, shape (n, 3)

    Returns
    -------
    ndarray, shape (3,)
        In the square of the samples' unit; NaN when no row is usable.
    """
    return _window_statistic(_c.GetVarianceVector3, samples, 3)


def mean_norm(samples: npt.ArrayLike) -> float:
    """Mean Euclidean norm of the usable samples.

    Parameters
    ----------
    samples : array_like, shape (n, 3)

    Returns
    -------
    float
        NaN when no row is usable.
    """
    return float(_window_statistic(_c.GetMeanNorm, samples, 1)[0])


def _thresholds(max_variance: float, min_norm: float,
                max_norm: float) -> Tuple[float, float, float]:
    variance_limit = _arrays.non_negative(max_variance, "max_variance")
    low = _arrays.positive(min_norm, "min_norm")
    high = _arrays.positive(max_norm, "max_norm")
    _arrays.check_order(low, "min_norm", high, "max_norm")
    return variance_limit, low, high


def is_still(acc: npt.ArrayLike, *, max_variance: float = STILL_MAX_VARIANCE,
             min_norm: float = STILL_MIN_NORM, max_norm: float = STILL_MAX_NORM) -> bool:
    """Whether an accelerometer window was recorded at rest.

    Parameters
    ----------
    acc : array_like, shape (n, 3)
        Accelerometer samples (unusable ones are skipped).
    max_variance : float
        Largest per-axis population variance, inclusive.
    min_norm, max_norm : float
        Inclusive band of the mean sample norm.

    Returns
    -------
    bool
        True when every axis variance is at most `max_variance` and the mean
        norm lies in [min_norm, max_norm]. Fewer than two samples are never
        still.
    """
    a = _arrays.series(acc, "acc", 3)
    thresholds = _thresholds(max_variance, min_norm, max_norm)
    out = np.zeros(1, dtype=np.int32)
    _arrays.call(_c.IsStableAccWindow, a, a.shape[0], *thresholds, out)
    return bool(out[0])


def initial_quaternion(acc: npt.ArrayLike, *, max_variance: float = STILL_MAX_VARIANCE,
                       min_norm: float = STILL_MIN_NORM,
                       max_norm: float = STILL_MAX_NORM) -> Float64Array:
    """The attitude of a still window: roll and pitch from gravity, yaw 0.

    Parameters
    ----------
    acc : array_like, shape (n, 3)
        Accelerometer samples of a window at rest.
    max_variance, min_norm, max_norm : float
        The stillness test of `is_still`.

    Returns
    -------
    ndarray, shape (4,)
        w, x, y, z: the start attitude for the filters.

    Raises
    ------
    OrvantaError
        When the window is not still or its mean vector vanishes.
    """
    a = _arrays.series(acc, "acc", 3)
    thresholds = _thresholds(max_variance, min_norm, max_norm)
    out = np.empty(4)
    _arrays.call(_c.GetInitialQuaternionFromAcc, a, a.shape[0], *thresholds, out,
                 reason="the window is not still under the given thresholds, "
                        "or its mean vector is zero")
    return out
