"""Six-position calibration and applying calibrations, on numpy arrays.

The sensor model is, per axis, calibrated = (raw - bias) x scale. A
calibration travels to and from the library as a flat record of doubles:

- 6:  bias x, y, z, scale x, y, z of one sensor;
- 9:  accelerometer bias (3), accelerometer scale (3), gyroscope bias (3);
- 12: the 9, then the gyroscope scale (3).

`CalibrationRecord` holds the four triplets and converts to and from these
layouts. Samples are (n, 3) for one sensor, or (n, 6) rows of accelerometer
x, y, z then gyroscope x, y, z.
"""

from dataclasses import dataclass

import numpy as np

from . import _arrays
from . import exports as _c
from .attitude import GRAVITY

_ONES = (1.0, 1.0, 1.0)
_SENSORS = ("accelerometer", "gyroscope")


def _triplet(values, name):
    array = _arrays.vector(values, name, 3)
    return tuple(float(v) for v in array)


@dataclass(frozen=True)
class CalibrationRecord:
    """Accelerometer bias (sample unit) and scale (dimensionless), gyroscope
    bias and scale, three values each in x, y, z order. The calibration
    writes a gyroscope scale of 1, 1, 1."""

    acc_bias: tuple
    acc_scale: tuple
    gyro_bias: tuple = (0.0, 0.0, 0.0)
    gyro_scale: tuple = _ONES

    def __post_init__(self):
        for name in ("acc_bias", "acc_scale", "gyro_bias", "gyro_scale"):
            object.__setattr__(self, name, _triplet(getattr(self, name), name))

    @classmethod
    def from_array(cls, values):
        """A record from a flat layout of 6, 9 or 12 doubles. A 6-double
        record is taken as the accelerometer's; the gyroscope then gets bias 0
        and scale 1 (no correction)."""
        v = _arrays._as_float64(values, "values")
        if v.ndim != 1 or v.shape[0] not in (6, 9, 12):
            raise ValueError(f"a calibration record has 6, 9 or 12 values, got shape {v.shape}")
        gyro_bias = v[6:9] if v.shape[0] >= 9 else (0.0, 0.0, 0.0)
        gyro_scale = v[9:12] if v.shape[0] == 12 else _ONES
        return cls(v[0:3], v[3:6], gyro_bias, gyro_scale)

    def to_array(self, size=12, *, sensor="accelerometer"):
        """The flat layout of `size` (6, 9 or 12) doubles. For 6, `sensor`
        chooses whose record: "accelerometer" or "gyroscope". The 9-double
        layout has no room for a gyroscope scale, so it is refused (ValueError)
        unless that scale is 1, 1, 1."""
        if size == 6:
            if sensor not in _SENSORS:
                raise ValueError(f"sensor must be 'accelerometer' or 'gyroscope', got {sensor!r}")
            if sensor == "accelerometer":
                return np.array(self.acc_bias + self.acc_scale)
            return np.array(self.gyro_bias + self.gyro_scale)
        if size == 9:
            if self.gyro_scale != _ONES:
                raise ValueError("the 9-double layout cannot hold a gyroscope scale other than 1")
            return np.array(self.acc_bias + self.acc_scale + self.gyro_bias)
        if size == 12:
            return np.array(self.acc_bias + self.acc_scale + self.gyro_bias + self.gyro_scale)
        raise ValueError(f"size must be 6, 9 or 12, got {size!r}")


def _record(calibration):
    if isinstance(calibration, CalibrationRecord):
        return calibration
    return CalibrationRecord.from_array(calibration)


def calibrate(acc, gyro=None, *, sample_period, window_duration, step_duration, max_tilt_angle,
              max_variance, min_scale, max_scale, gravity=GRAVITY):
    """Six-position calibration from one recording: `acc` and `gyro` (n, 3)
    each, or `acc` alone as (n, 6) rows. The three durations share one time
    unit; `max_tilt_angle` is radians, `max_variance` in the square of the
    acceleration unit, `gravity` in that unit. Returns a CalibrationRecord;
    raises OrvantaError when no calibration is found (a pose missing or too
    noisy, a failed fit, or scales outside [min_scale, max_scale])."""
    names = ("sample_period", "window_duration", "step_duration", "max_tilt_angle",
             "max_variance", "gravity", "min_scale", "max_scale")
    values = (sample_period, window_duration, step_duration, max_tilt_angle,
              max_variance, gravity, min_scale, max_scale)
    thresholds = [_arrays.scalar(value, name) for value, name in zip(values, names)]
    out = np.empty(12)
    reason = ("no calibration: a pose is missing or too noisy, the fit failed, the scales left "
              "their bounds, or a threshold is invalid")
    if gyro is None:
        rows = _arrays.series(acc, "acc (rows of six columns)", 6)
        _arrays.call(_c.GetIMUCalibrationParameters6, rows, rows.shape[0], *thresholds, out,
                     reason=reason)
    else:
        a = _arrays.series(acc, "acc", 3)
        g = _arrays.series(gyro, "gyro", 3)
        _arrays.same_count(a, "acc", g, "gyro")
        _arrays.call(_c.GetIMUCalibrationParameters, a, g, a.shape[0], *thresholds, out,
                     reason=reason)
    return CalibrationRecord.from_array(out)


def apply_calibration(samples, calibration, *, sensor=None):
    """Corrects raw samples: (n, 6) rows with a whole record (a
    CalibrationRecord, or 9 or 12 doubles), or (n, 3) samples of one sensor,
    with either a 6-double record or a whole record and `sensor`
    ("accelerometer" or "gyroscope") saying which part applies.

    A sample with a non-finite value becomes zeros. A non-finite value in the
    record zeroes every 3-column sample, and makes 6-column rows fail with
    OrvantaError."""
    s = _arrays._real_array(samples, "samples")
    if s.ndim != 2 or s.shape[1] not in (3, 6):
        raise ValueError(f"samples must have shape (n, 3) or (n, 6), got {s.shape}")
    s = _arrays.series(s, "samples", s.shape[1])
    count = s.shape[0]
    out = np.empty_like(s)
    if s.shape[1] == 6:
        if sensor is not None:
            raise ValueError("sensor applies to (n, 3) samples; rows hold both sensors")
        if not isinstance(calibration, CalibrationRecord) and np.size(calibration) == 6:
            raise ValueError("rows of six columns need a 9- or 12-double record")
        record = _record(calibration).to_array(12)
        _arrays.call(_c.ApplyIMUCalibration, s, count, 6, record, 12, out,
                     reason="the calibration record holds a non-finite value")
        return out
    if not isinstance(calibration, CalibrationRecord) and np.size(calibration) == 6:
        if sensor is not None:
            raise ValueError("a 6-double record is one sensor's already; leave sensor out")
        record = _arrays.vector(calibration, "calibration", 6)
    else:
        if sensor not in _SENSORS:
            raise ValueError("with a whole record, sensor must be 'accelerometer' or 'gyroscope'")
        record = _record(calibration).to_array(6, sensor=sensor)
    _arrays.call(_c.ApplyCalibration, s, count, record, out)
    return out
