"""Attitude propagation on numpy arrays: gyroscope integration and the
Mahony filter.

Rates are rad/s about the body axes, accelerometer readings m/s^2 along them,
shape (3,) for one sample or (n, 3) for a recording; `dt` is the sample
period in seconds. Attitudes are quaternions w, x, y, z that carry body
coordinates into world coordinates (world z up).

Series start from `initial` (the identity when omitted) and return the
attitude after each sample: row i is the attitude after sample i has been
integrated, at time ``start + (i + 1) * dt`` when the initial attitude is the
one at ``start`` (see `attitude_times`); the initial attitude itself is not a
row. ``output="yaw_pitch_roll"`` gives (n, 3) yaw, pitch, roll in radians
instead of (n, 4) quaternions.

Parameters are checked before the library is called (ValueError naming the
parameter): `dt`, `gravity` finite and > 0; the proportional gains `kp`,
`kp_max`, `kp_min` finite and >= 0 (a negative proportional gain pushes the
estimate away from gravity, so it is refused), `kp_min` <= `kp_max`; the
integral gain `ki` finite, of either sign (the library integrates it as
given); the adaptive thresholds finite with outer_low <= inner_low <=
inner_high <= outer_high; `initial` (and the quaternion of a single step)
finite and of norm >= 1e-12.

Missing samples: a gyroscope sample with a non-finite component gives a NaN
row; the filter state is held over it (as the library's filters and its
fourth-order integration do; the first-order integration, which the library
restarts from the identity there, is continued from the attitude before the
gap). An accelerometer sample with a non-finite component (or a zero one)
gets the library's documented step: the attitude propagates with the
gyroscope rate alone, without correction and without integral update.

The keyword defaults are the library's own Mahony defaults.
"""

import ctypes
import math
from typing import Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _arrays
from . import exports as _c
from ._arrays import Float64Array
from ._library import Bound
from ._prepared_call import PreparedCall
from .orientation import yaw_pitch_roll

__all__ = [
    "GRAVITY", "KP", "KI", "KP_MAX", "KP_MIN", "INNER_HIGH", "OUTER_HIGH", "INNER_LOW",
    "OUTER_LOW", "gyro_step", "integrate_gyro", "mahony_step", "mahony_step_adaptive",
    "adaptive_kp", "mahony", "mahony_adaptive", "attitude_times",
]

GRAVITY = 9.80665
"""Standard gravity, m/s^2: the library's default `gravity`."""

# The default accelerometer-norm window of the adaptive gain, as fractions of
# `gravity`, and the default bounds of the calibration's accelerometer scales;
# the same values as the public header's ORVANTA_* macros (a test checks).
INNER_LOW_FRACTION = 0.95
INNER_HIGH_FRACTION = 1.05
OUTER_LOW_FRACTION = 0.5
OUTER_HIGH_FRACTION = 1.5
DEFAULT_MIN_SCALE = 0.8
DEFAULT_MAX_SCALE = 1.2

KP = 2.0
KI = 0.0
KP_MAX = 2.0
KP_MIN = 0.05
INNER_HIGH = INNER_HIGH_FRACTION * GRAVITY   # 10.2969825 m/s^2
OUTER_HIGH = OUTER_HIGH_FRACTION * GRAVITY   # 14.709975 m/s^2
INNER_LOW = INNER_LOW_FRACTION * GRAVITY     # 9.316317499999998 m/s^2
OUTER_LOW = OUTER_LOW_FRACTION * GRAVITY     # 4.903325 m/s^2

_OUTPUTS = ("quaternion", "yaw_pitch_roll")
_METHODS = ("euler", "rk4")

_Double = ctypes.c_double
# The single-sample steps: the attitude (four doubles), the scalars by
# value, then the output.
_GYRO_STEPS = {"euler": PreparedCall("UpdateQuaternionByGyro", (4, 1, 1, 1, 1), 4, 0),
               "rk4": PreparedCall("UpdateQuaternionByGyroRK4", (4, 1, 1, 1, 1), 4, 0)}
_MAHONY_STEPS = {4: PreparedCall("UpdateQuaternionByMahony", (4,) + (1,) * 9, 4, 2),
                 3: PreparedCall("UpdateYawPitchRollByMahony", (4,) + (1,) * 9, 3, 2)}
_ADAPTIVE_STEPS = {4: PreparedCall("UpdateQuaternionByMahonyAdaptive", (4,) + (1,) * 15, 4, 8),
                   3: PreparedCall("UpdateYawPitchRollByMahonyAdaptive", (4,) + (1,) * 15, 3, 8)}
_NO_PARAMETERS: Tuple[float, ...] = ()
_NO_ACC = np.zeros(3)                # the accelerometer sample a gyroscope step ignores
_Gain = ctypes.c_double * 1
_ADAPTIVE_KP = Bound("ComputeAdaptiveKp", (_Double,) * 8 + (_Gain,))

_GYRO_SERIES = {
    ("euler", 4): _c.UpdateQuaternionSeriesByGyro,
    ("rk4", 4): _c.UpdateQuaternionSeriesByGyroRK4,
    ("euler", 3): _c.UpdateYawPitchRollSeriesByGyro,
    ("rk4", 3): _c.UpdateYawPitchRollSeriesByGyroRK4,
}
_MAHONY_SERIES = {4: _c.UpdateQuaternionSeriesByMahony, 3: _c.UpdateYawPitchRollSeriesByMahony}
_ADAPTIVE_SERIES = {4: _c.UpdateQuaternionSeriesByMahonyAdaptive,
                    3: _c.UpdateYawPitchRollSeriesByMahonyAdaptive}


def _output_width(output: str) -> int:
    if output not in _OUTPUTS:
        raise ValueError(f"output must be 'quaternion' or 'yaw_pitch_roll', got {output!r}")
    return 4 if output == "quaternion" else 3


def _check_method(method: str) -> None:
    if method not in _METHODS:
        raise ValueError(f"method must be 'euler' (first order) or 'rk4', got {method!r}")


def _dt(value: object) -> float:
    if type(value) is float and 0.0 < value < math.inf:   # the common case, quickly
        return value
    return _arrays.positive(value, "dt")


def _gain(value: object, name: str) -> float:
    if type(value) is float and 0.0 <= value < math.inf:
        return value
    return _arrays.non_negative(value, name)


def _gravity(value: object) -> float:
    if value is GRAVITY:
        return GRAVITY
    return _arrays.positive(value, "gravity")


def _integral_gain(value: object) -> float:
    if value is KI:
        return KI
    return _arrays.finite(value, "ki")


_DEFAULT_WINDOW = (KP_MAX, KP_MIN, INNER_HIGH, OUTER_HIGH, INNER_LOW, OUTER_LOW)
# The parameters of the single-sample steps with the defaults, in the
# library's order: one object, which the steps' prepared calls recognise.
_MAHONY_DEFAULTS: Tuple[float, ...] = (KP, GRAVITY)
_ADAPTIVE_DEFAULTS: Tuple[float, ...] = (*_DEFAULT_WINDOW, KI, GRAVITY)


def _window(kp_max: float, kp_min: float, inner_high: float, outer_high: float,
            inner_low: float, outer_low: float) -> Tuple[float, ...]:
    """The adaptive gain's window, checked, in the library's order."""
    if kp_max is KP_MAX and kp_min is KP_MIN and inner_high is INNER_HIGH \
            and outer_high is OUTER_HIGH and inner_low is INNER_LOW and outer_low is OUTER_LOW:
        return _DEFAULT_WINDOW              # the defaults, known to be valid
    gain_max, gain_min = _gain(kp_max, "kp_max"), _gain(kp_min, "kp_min")
    _arrays.check_order(gain_min, "kp_min", gain_max, "kp_max")
    ih, oh = _arrays.finite(inner_high, "inner_high"), _arrays.finite(outer_high, "outer_high")
    il, ol = _arrays.finite(inner_low, "inner_low"), _arrays.finite(outer_low, "outer_low")
    _arrays.check_order(ol, "outer_low", il, "inner_low")
    _arrays.check_order(il, "inner_low", ih, "inner_high")
    _arrays.check_order(ih, "inner_high", oh, "outer_high")
    return gain_max, gain_min, ih, oh, il, ol


def _missing(width: int) -> Float64Array:
    return np.full(width, np.nan)


def gyro_step(quaternion: npt.ArrayLike, gyro: npt.ArrayLike, dt: float, *,
              method: str = "euler") -> Float64Array:
    """One gyroscope step.

    Parameters
    ----------
    quaternion : array_like, shape (4,)
        The attitude before the step, w, x, y, z (finite, norm >= 1e-12).
    gyro : array_like, shape (3,)
        Body rate, rad/s.
    dt : float
        Step, s (finite, > 0).
    method : {"euler", "rk4"}
        First order or fourth-order Runge-Kutta.

    Returns
    -------
    ndarray, shape (4,)
        The attitude after the step, unit length. NaN when a rate component
        is not finite: the sample is missing (keep the attitude before it, as
        the series functions do).
    """
    step = _GYRO_STEPS.get(method)
    if step is None:
        raise ValueError(f"method must be 'euler' (first order) or 'rk4', got {method!r}")
    w, x, y, z, gx, gy, gz, _, _, _ = _arrays.step_inputs(quaternion, gyro, _NO_ACC)
    dt = _dt(dt)
    if gx * 0.0 + gy * 0.0 + gz * 0.0 != 0.0:
        return _missing(4)
    return step.call((w, x, y, z, gx, gy, gz, dt), _NO_PARAMETERS)


def _gaps_held(export: _c.Export, q0: Float64Array, gyro: Float64Array, dt: float,
               usable: npt.NDArray[np.bool_]) -> Float64Array:
    """The first-order series over the runs of usable samples, each run
    starting from the attitude before it; NaN rows at the unusable samples."""
    out = np.full((gyro.shape[0], 4), np.nan)
    start, first = q0, 0
    for gap in [*np.flatnonzero(~usable).tolist(), gyro.shape[0]]:
        if gap > first:
            run = np.ascontiguousarray(gyro[first:gap])
            block = np.empty((gap - first, 4))
            _arrays.call(export, start, run, gap - first, dt, block)
            out[first:gap] = block
            start = block[-1]
        first = gap + 1
    return out


def integrate_gyro(gyro: npt.ArrayLike, dt: float, initial: Optional[npt.ArrayLike] = None, *,
                   method: str = "euler", output: str = "quaternion") -> Float64Array:
    """Integrates a recording of gyroscope rates.

    Parameters
    ----------
    gyro : array_like, shape (n, 3)
        Body rates, rad/s, one row per sample.
    dt : float
        Sample period, s (finite, > 0).
    initial : array_like, shape (4,), optional
        The attitude before sample 0 (default: the identity).
    method : {"euler", "rk4"}
        First order or fourth-order Runge-Kutta.
    output : {"quaternion", "yaw_pitch_roll"}

    Returns
    -------
    ndarray, shape (n, 4) or (n, 3)
        Row i: the attitude after sample i. A NaN row for a sample with a
        non-finite rate, over which the attitude is held.
    """
    _check_method(method)
    width = _output_width(output)
    g = _arrays.series(gyro, "gyro", 3)
    q0 = _arrays.initial_quaternion(initial)
    step = _dt(dt)
    if method == "euler" and not _arrays.all_finite(g):
        quaternions = _gaps_held(_GYRO_SERIES["euler", 4], q0, g, step, _arrays.finite_rows(g))
        if width == 4:
            return quaternions
        return yaw_pitch_roll(quaternions)
    out = np.empty((g.shape[0], width))
    _arrays.call(_GYRO_SERIES[method, width], q0, g, g.shape[0], step, out)
    return _arrays.nan_for_missing(out, g)


def mahony_step(quaternion: npt.ArrayLike, gyro: npt.ArrayLike, acc: npt.ArrayLike, dt: float,
                *, kp: float = KP, gravity: float = GRAVITY,
                output: str = "quaternion") -> Float64Array:
    """One fixed-gain Mahony step (proportional only, no integral state).

    Parameters
    ----------
    quaternion : array_like, shape (4,)
        The attitude before the step, w, x, y, z (finite, norm >= 1e-12).
    gyro : array_like, shape (3,)
        Body rate, rad/s.
    acc : array_like, shape (3,)
        Accelerometer reading, m/s^2 (only its direction is used).
    dt : float
        Step, s (finite, > 0).
    kp : float
        Proportional gain, 1/s (finite, >= 0).
    gravity : float
        m/s^2 (finite, > 0); not read by the fixed-gain law.
    output : {"quaternion", "yaw_pitch_roll"}

    Returns
    -------
    ndarray, shape (4,) or (3,)
        The attitude after the step. NaN when a rate component is not
        finite: the sample is missing (keep the attitude before it, as the
        series functions do). A non-finite or zero accelerometer reading
        gives the gyroscope step alone.
    """
    width = 4 if output == "quaternion" else _output_width(output)
    w, x, y, z, gx, gy, gz, ax, ay, az = _arrays.step_inputs(quaternion, gyro, acc)
    dt = _dt(dt)
    if kp is KP and gravity is GRAVITY:
        parameters = _MAHONY_DEFAULTS
    else:
        parameters = (_gain(kp, "kp"), _gravity(gravity))
    if gx * 0.0 + gy * 0.0 + gz * 0.0 != 0.0:
        return _missing(width)
    return _MAHONY_STEPS[width].call((w, x, y, z, gx, gy, gz, ax, ay, az, dt), parameters)


def mahony_step_adaptive(quaternion: npt.ArrayLike, gyro: npt.ArrayLike, acc: npt.ArrayLike,
                         dt: float, *, kp_max: float = KP_MAX, kp_min: float = KP_MIN,
                         inner_high: float = INNER_HIGH, outer_high: float = OUTER_HIGH,
                         inner_low: float = INNER_LOW, outer_low: float = OUTER_LOW,
                         ki: float = KI, gravity: float = GRAVITY,
                         output: str = "quaternion") -> Float64Array:
    """One adaptive-gain Mahony step; `adaptive_kp` gives its gain.

    Parameters
    ----------
    quaternion : array_like, shape (4,)
        The attitude before the step, w, x, y, z (finite, norm >= 1e-12).
    gyro : array_like, shape (3,)
        Body rate, rad/s.
    acc : array_like, shape (3,)
        Accelerometer reading, m/s^2 (its norm sets the gain).
    dt : float
        Step, s (finite, > 0).
    kp_max, kp_min : float
        The gain inside [inner_low, inner_high] and at or beyond the outer
        edges, 1/s (finite, 0 <= kp_min <= kp_max).
    inner_high, outer_high, inner_low, outer_low : float
        Accelerometer norms, m/s^2 (finite, outer_low <= inner_low <=
        inner_high <= outer_high).
    ki : float
        Integral gain (finite); it acts within the one step only.
    gravity : float
        m/s^2 (finite, > 0).
    output : {"quaternion", "yaw_pitch_roll"}

    Returns
    -------
    ndarray, shape (4,) or (3,)
        As `mahony_step`.
    """
    width = 4 if output == "quaternion" else _output_width(output)
    w, x, y, z, gx, gy, gz, ax, ay, az = _arrays.step_inputs(quaternion, gyro, acc)
    if kp_max is KP_MAX and kp_min is KP_MIN and inner_high is INNER_HIGH \
            and outer_high is OUTER_HIGH and inner_low is INNER_LOW \
            and outer_low is OUTER_LOW and ki is KI and gravity is GRAVITY:
        parameters = _ADAPTIVE_DEFAULTS
    else:
        parameters = (*_window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low),
                      _integral_gain(ki), _gravity(gravity))
    dt = _dt(dt)
    if gx * 0.0 + gy * 0.0 + gz * 0.0 != 0.0:
        return _missing(width)
    return _ADAPTIVE_STEPS[width].call((w, x, y, z, gx, gy, gz, ax, ay, az, dt), parameters)


def adaptive_kp(acc_norm: float, *, kp_max: float = KP_MAX, kp_min: float = KP_MIN,
                inner_high: float = INNER_HIGH, outer_high: float = OUTER_HIGH,
                inner_low: float = INNER_LOW, outer_low: float = OUTER_LOW,
                gravity: float = GRAVITY) -> float:
    """The adaptive proportional gain for an accelerometer norm.

    Parameters
    ----------
    acc_norm : float
        Norm of the accelerometer reading, m/s^2.
    kp_max, kp_min : float
        The gain inside [inner_low, inner_high] and at or beyond the outer
        edges (finite, 0 <= kp_min <= kp_max).
    inner_high, outer_high, inner_low, outer_low : float
        Accelerometer norms, m/s^2 (finite, outer_low <= inner_low <=
        inner_high <= outer_high).
    gravity : float
        m/s^2 (finite, > 0).

    Returns
    -------
    float
        `kp_max` inside the inner band, `kp_min` at and beyond the outer
        edges, an S-curve in between. NaN for a non-finite norm (the library
        answers `kp_min`).
    """
    norm = _arrays.scalar(acc_norm, "acc_norm")
    window = _window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low)
    if gravity is not GRAVITY:
        gravity = _arrays.positive(gravity, "gravity")
    if not math.isfinite(norm):
        return math.nan
    out = _Gain()
    _ADAPTIVE_KP.call(norm, *window, gravity, out)
    return out[0]


def _sensor_pair(gyro: npt.ArrayLike, acc: npt.ArrayLike) -> Tuple[Float64Array, Float64Array]:
    g = _arrays.series(gyro, "gyro", 3)
    a = _arrays.series(acc, "acc", 3)
    _arrays.same_count(g, "gyro", a, "acc")
    return g, a


def mahony(gyro: npt.ArrayLike, acc: npt.ArrayLike, dt: float,
           initial: Optional[npt.ArrayLike] = None, *, kp: float = KP, ki: float = KI,
           gravity: float = GRAVITY, output: str = "quaternion") -> Float64Array:
    """The fixed-gain Mahony filter over a recording.

    Parameters
    ----------
    gyro : array_like, shape (n, 3)
        Body rates, rad/s.
    acc : array_like, shape (n, 3)
        Accelerometer readings, m/s^2, row i taken with gyroscope row i.
    dt : float
        Sample period, s (finite, > 0).
    initial : array_like, shape (4,), optional
        The attitude before sample 0 (default: the identity).
    kp : float
        Proportional gain, 1/s (finite, >= 0).
    ki : float
        Integral gain (finite; the integral error is carried across the
        recording).
    gravity : float
        m/s^2 (finite, > 0); not read by the fixed-gain law.
    output : {"quaternion", "yaw_pitch_roll"}

    Returns
    -------
    ndarray, shape (n, 4) or (n, 3)
        Row i: the attitude after sample i. A NaN row for a sample with a
        non-finite rate (the state is held over it); a non-finite or zero
        accelerometer reading gets the gyroscope step alone.
    """
    width = _output_width(output)
    g, a = _sensor_pair(gyro, acc)
    q0 = _arrays.initial_quaternion(initial)
    step, gain, integral, grav = _dt(dt), _gain(kp, "kp"), _integral_gain(ki), _gravity(gravity)
    out = np.empty((g.shape[0], width))
    _arrays.call(_MAHONY_SERIES[width], q0, g, a, g.shape[0], step, gain, integral, grav, out)
    return _arrays.nan_for_missing(out, g)


def mahony_adaptive(gyro: npt.ArrayLike, acc: npt.ArrayLike, dt: float,
                    initial: Optional[npt.ArrayLike] = None, *, kp_max: float = KP_MAX,
                    kp_min: float = KP_MIN, inner_high: float = INNER_HIGH,
                    outer_high: float = OUTER_HIGH, inner_low: float = INNER_LOW,
                    outer_low: float = OUTER_LOW, ki: float = KI, gravity: float = GRAVITY,
                    output: str = "quaternion") -> Float64Array:
    """The adaptive-gain Mahony filter over a recording: the proportional
    gain follows the accelerometer norm of each sample (`adaptive_kp`).

    Parameters
    ----------
    gyro : array_like, shape (n, 3)
        Body rates, rad/s.
    acc : array_like, shape (n, 3)
        Accelerometer readings, m/s^2, row i taken with gyroscope row i.
    dt : float
        Sample period, s (finite, > 0).
    initial : array_like, shape (4,), optional
        The attitude before sample 0 (default: the identity).
    kp_max, kp_min : float
        The gain inside [inner_low, inner_high] and at or beyond the outer
        edges, 1/s (finite, 0 <= kp_min <= kp_max).
    inner_high, outer_high, inner_low, outer_low : float
        Accelerometer norms, m/s^2 (finite, outer_low <= inner_low <=
        inner_high <= outer_high).
    ki : float
        Integral gain (finite; the integral error is carried across the
        recording).
    gravity : float
        m/s^2 (finite, > 0).
    output : {"quaternion", "yaw_pitch_roll"}

    Returns
    -------
    ndarray, shape (n, 4) or (n, 3)
        As `mahony`: row i is the attitude after sample i.
    """
    width = _output_width(output)
    g, a = _sensor_pair(gyro, acc)
    q0 = _arrays.initial_quaternion(initial)
    window = _window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low)
    step, integral, grav = _dt(dt), _integral_gain(ki), _gravity(gravity)
    out = np.empty((g.shape[0], width))
    _arrays.call(_ADAPTIVE_SERIES[width], q0, g, a, g.shape[0], step, *window, integral, grav,
                 out)
    return _arrays.nan_for_missing(out, g)


def attitude_times(count: int, dt: float, start: float = 0.0) -> Float64Array:
    """The time of each row of a series result.

    Parameters
    ----------
    count : int
        Number of rows (samples).
    dt : float
        Sample period, s (finite, > 0).
    start : float
        Time of the initial attitude, s (finite).

    Returns
    -------
    ndarray, shape (count,)
        ``start + (i + 1) * dt``: row i is the attitude after sample i, at
        the end of its period.
    """
    if isinstance(count, bool) or not isinstance(count, (int, np.integer)):
        raise TypeError(f"count must be an integer, got {type(count).__name__}")
    if count < 0:
        raise ValueError(f"count must be an integer >= 0, got {count!r}")
    step = _arrays.positive(dt, "dt")
    origin = _arrays.finite(start, "start")
    times: Float64Array = origin + step * np.arange(1, int(count) + 1, dtype=np.float64)
    return times

