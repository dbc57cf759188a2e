"""Attitude propagation on numpy arrays: gyroscope integration and the
Mahony filter.

Rates are rad/s about the body axes, accelerometer readings m/s^2 along them,
shape (3,) for one sample or (n, 3) for a recording; `dt` is the sample period
in seconds (finite and > 0, else the library fails and OrvantaError is
raised). Series start from `initial` (a w, x, y, z quaternion; the identity
when omitted) and return the attitude after each sample: (n, 4) quaternions,
or (n, 3) yaw, pitch, roll with ``output="yaw_pitch_roll"``.

The keyword defaults are the library's own Mahony defaults.
"""

import numpy as np

from . import _arrays
from . import exports as _c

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


def _output_width(output):
    if output not in _OUTPUTS:
        raise ValueError(f"output must be 'quaternion' or 'yaw_pitch_roll', got {output!r}")
    return 4 if output == "quaternion" else 3


def _gyro_exports(method, output):
    table = {
        ("euler", "quaternion"): _c.UpdateQuaternionSeriesByGyro,
        ("rk4", "quaternion"): _c.UpdateQuaternionSeriesByGyroRK4,
        ("euler", "yaw_pitch_roll"): _c.UpdateYawPitchRollSeriesByGyro,
        ("rk4", "yaw_pitch_roll"): _c.UpdateYawPitchRollSeriesByGyroRK4,
    }
    _check_method(method)
    _output_width(output)
    return table[method, output]


def _check_method(method):
    if method not in ("euler", "rk4"):
        raise ValueError(f"method must be 'euler' (first order) or 'rk4', got {method!r}")


def _window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low):
    names = ("kp_max", "kp_min", "inner_high", "outer_high", "inner_low", "outer_low")
    values = (kp_max, kp_min, inner_high, outer_high, inner_low, outer_low)
    return [_arrays.scalar(value, name) for value, name in zip(values, names)]


def _sensor_pair(gyro, acc):
    g = _arrays.series(gyro, "gyro", 3)
    a = _arrays.series(acc, "acc", 3)
    _arrays.same_count(g, "gyro", a, "acc")
    return g, a


def gyro_step(quaternion, gyro, dt, *, method="euler"):
    """One gyroscope step of `dt` seconds from `quaternion` (4,) with the rate
    `gyro` (3,); first order ("euler") or fourth-order Runge-Kutta ("rk4")."""
    _check_method(method)
    q = _arrays.vector(quaternion, "quaternion", 4)
    w = _arrays.vector(gyro, "gyro", 3)
    dt = _arrays.scalar(dt, "dt")
    export = _c.UpdateQuaternionByGyro if method == "euler" else _c.UpdateQuaternionByGyroRK4
    out = np.empty(4)
    _arrays.call(export, q, w[0], w[1], w[2], dt, out, reason="dt must be finite and > 0")
    return out


def integrate_gyro(gyro, dt, initial=None, *, method="euler", output="quaternion"):
    """Integrates gyroscope rates `gyro` (n, 3); the attitude after each sample."""
    export = _gyro_exports(method, output)
    g = _arrays.series(gyro, "gyro", 3)
    q0 = _arrays.initial_quaternion(initial)
    dt = _arrays.scalar(dt, "dt")
    out = np.empty((g.shape[0], _output_width(output)))
    _arrays.call(export, q0, g, g.shape[0], dt, out, reason="dt must be finite and > 0")
    return out


def mahony_step(quaternion, gyro, acc, dt, *, kp=KP, gravity=GRAVITY, output="quaternion"):
    """One fixed-gain Mahony step (proportional only) from `quaternion` (4,),
    with one gyroscope (3,) and one accelerometer (3,) sample."""
    width = _output_width(output)
    q = _arrays.vector(quaternion, "quaternion", 4)
    w = _arrays.vector(gyro, "gyro", 3)
    a = _arrays.vector(acc, "acc", 3)
    dt, kp, gravity = (_arrays.scalar(v, n) for v, n in ((dt, "dt"), (kp, "kp"), (gravity, "gravity")))
    export = _c.UpdateQuaternionByMahony if width == 4 else _c.UpdateYawPitchRollByMahony
    out = np.empty(width)
    _arrays.call(export, q, w[0], w[1], w[2], a[0], a[1], a[2], dt, kp, gravity, out,
                 reason="dt must be finite and > 0")
    return out


def mahony_step_adaptive(quaternion, gyro, acc, dt, *, kp_max=KP_MAX, kp_min=KP_MIN,
                         inner_high=INNER_HIGH, outer_high=OUTER_HIGH, inner_low=INNER_LOW,
                         outer_low=OUTER_LOW, ki=KI, gravity=GRAVITY, output="quaternion"):
    """One adaptive-gain Mahony step; see `adaptive_kp` for the gain law."""
    width = _output_width(output)
    q = _arrays.vector(quaternion, "quaternion", 4)
    w = _arrays.vector(gyro, "gyro", 3)
    a = _arrays.vector(acc, "acc", 3)
    window = _window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low)
    dt, ki, gravity = (_arrays.scalar(v, n) for v, n in ((dt, "dt"), (ki, "ki"), (gravity, "gravity")))
    export = (_c.UpdateQuaternionByMahonyAdaptive if width == 4
              else _c.UpdateYawPitchRollByMahonyAdaptive)
    out = np.empty(width)
    _arrays.call(export, q, w[0], w[1], w[2], a[0], a[1], a[2], dt, *window, ki, gravity, out,
                 reason="dt must be finite and > 0")
    return out


def adaptive_kp(acc_norm, *, kp_max=KP_MAX, kp_min=KP_MIN, inner_high=INNER_HIGH,
                outer_high=OUTER_HIGH, inner_low=INNER_LOW, outer_low=OUTER_LOW,
                gravity=GRAVITY):
    """The adaptive proportional gain for an accelerometer norm (m/s^2):
    `kp_max` inside [inner_low, inner_high], `kp_min` at and beyond the outer
    edges, an S-curve in between."""
    norm = _arrays.scalar(acc_norm, "acc_norm")
    window = _window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low)
    out = np.empty(1)
    _arrays.call(_c.ComputeAdaptiveKp, norm, *window, _arrays.scalar(gravity, "gravity"), out)
    return float(out[0])


def mahony(gyro, acc, dt, initial=None, *, kp=KP, ki=KI, gravity=GRAVITY, output="quaternion"):
    """Fixed-gain Mahony filter over a recording: `gyro` and `acc` (n, 3)."""
    width = _output_width(output)
    g, a = _sensor_pair(gyro, acc)
    q0 = _arrays.initial_quaternion(initial)
    dt, kp, ki, gravity = (_arrays.scalar(v, n) for v, n in
                           ((dt, "dt"), (kp, "kp"), (ki, "ki"), (gravity, "gravity")))
    export = (_c.UpdateQuaternionSeriesByMahony if width == 4
              else _c.UpdateYawPitchRollSeriesByMahony)
    out = np.empty((g.shape[0], width))
    _arrays.call(export, q0, g, a, g.shape[0], dt, kp, ki, gravity, out,
                 reason="dt must be finite and > 0")
    return out


def mahony_adaptive(gyro, acc, dt, initial=None, *, kp_max=KP_MAX, kp_min=KP_MIN,
                    inner_high=INNER_HIGH, outer_high=OUTER_HIGH, inner_low=INNER_LOW,
                    outer_low=OUTER_LOW, ki=KI, gravity=GRAVITY, output="quaternion"):
    """Adaptive-gain Mahony filter over a recording: `gyro` and `acc` (n, 3)."""
    width = _output_width(output)
    g, a = _sensor_pair(gyro, acc)
    q0 = _arrays.initial_quaternion(initial)
    window = _window(kp_max, kp_min, inner_high, outer_high, inner_low, outer_low)
    dt, ki, gravity = (_arrays.scalar(v, n) for v, n in ((dt, "dt"), (ki, "ki"), (gravity, "gravity")))
    export = (_c.UpdateQuaternionSeriesByMahonyAdaptive if width == 4
              else _c.UpdateYawPitchRollSeriesByMahonyAdaptive)
    out = np.empty((g.shape[0], width))
    _arrays.call(export, q0, g, a, g.shape[0], dt, *window, ki, gravity, out,
                 reason="dt must be finite and > 0")
    return out
