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
from typing import Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _arrays
from . import exports as _c
from ._arrays import Float64Array
from .attitude import DEFAULT_MAX_SCALE, DEFAULT_MIN_SCALE, GRAVITY

__all__ = ["CalibrationRecord", "calibrate", "apply_calibration", "WINDOW_DURATION",
           "STEP_DURATION", "MAX_TILT_ANGLE", "MAX_VARIANCE"]

Triplet = Tuple[float, float, float]

_ONES: Triplet = (1.0, 1.0, 1.0)
_ZEROS: Triplet = (0.0, 0.0, 0.0)
_SENSORS = ("accelerometer", "gyroscope")

# The defaults of the demo and the batch command, for seconds and m/s^2.
WINDOW_DURATION = 1.0
"""Default length of a still window, s."""
STEP_DURATION = 0.5
"""Default scan step of the pose search, s."""
MAX_TILT_ANGLE = 0.3
"""Default largest tilt of a still pose from its axis, rad."""
MAX_VARIANCE = 0.01
"""Default largest per-axis accelerometer variance of a still window, (m/s^2)^2."""


def _triplet(values: npt.ArrayLike, name: str) -> Triplet:
    x, y, z = _arrays.vector(values, name, 3).tolist()
    return (x, y, z)


@dataclass(frozen=True)
class CalibrationRecord:
    """A calibration of both sensors: calibrated = (raw - bias) x scale per axis.

    Attributes
    ----------
    acc_bias : tuple of 3 floats
        Accelerometer bias x, y, z, in the unit of the raw samples.
    acc_scale : tuple of 3 floats
        Accelerometer scale x, y, z (dimensionless).
    gyro_bias : tuple of 3 floats
        Gyroscope bias x, y, z, in the unit of the raw rates (default 0).
    gyro_scale : tuple of 3 floats
        Gyroscope scale (default 1; `calibrate` does not estimate it).

    Any array-like of three numbers is accepted for each and stored as a
    tuple of floats.
    """

    acc_bias: Triplet
    acc_scale: Triplet
    gyro_bias: Triplet = _ZEROS
    gyro_scale: Triplet = _ONES

    def __post_init__(self) -> None:
        for name in ("acc_bias", "acc_scale", "gyro_bias", "gyro_scale"):
            object.__setattr__(self, name, _triplet(getattr(self, name), name))

    @classmethod
    def from_array(cls, values: npt.ArrayLike) -> "CalibrationRecord":
        """A record from a flat layout of 6, 9 or 12 doubles. A 6-double
        record is taken as the accelerometer's; the gyroscope then gets bias 0
        and scale 1 (no correction)."""
        v = _arrays.record(values, "values", (6, 9, 12))
        gyro_bias = _triplet(v[6:9], "gyro_bias") if v.shape[0] >= 9 else _ZEROS
        gyro_scale = _triplet(v[9:12], "gyro_scale") if v.shape[0] == 12 else _ONES
        return cls(_triplet(v[0:3], "acc_bias"), _triplet(v[3:6], "acc_scale"), gyro_bias,
                   gyro_scale)

    def check_finite(self) -> None:
        """ValueError naming the first triplet that holds a non-finite value."""
        for name in ("acc_bias", "acc_scale", "gyro_bias", "gyro_scale"):
            values = getattr(self, name)
            if not all(np.isfinite(values)):
                raise ValueError(f"the calibration's {name} must be finite, got {values!r}")

    def to_array(self, size: int = 12, *, sensor: str = "accelerometer") -> Float64Array:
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


def _record(calibration: Union["CalibrationRecord", npt.ArrayLike]) -> CalibrationRecord:
    if isinstance(calibration, CalibrationRecord):
        return calibration
    return CalibrationRecord.from_array(calibration)


def _thresholds(sample_period: float, window_duration: float, step_duration: float,
                max_tilt_angle: float, max_variance: float, gravity: float, min_scale: float,
                max_scale: float) -> Tuple[float, ...]:
    """The eight thresholds, checked, in the library's order."""
    values = (_arrays.positive(sample_period, "sample_period"),
              _arrays.positive(window_duration, "window_duration"),
              _arrays.positive(step_duration, "step_duration"),
              _arrays.positive(max_tilt_angle, "max_tilt_angle"),
              _arrays.non_negative(max_variance, "max_variance"),
              _arrays.positive(gravity, "gravity"),
              _arrays.positive(min_scale, "min_scale"),
              _arrays.positive(max_scale, "max_scale"))
    _arrays.check_order(values[6], "min_scale", values[7], "max_scale")
    return values


def calibrate(acc: npt.ArrayLike, gyro: Optional[npt.ArrayLike] = None, *,
              sample_period: float, window_duration: float = WINDOW_DURATION,
              step_duration: float = STEP_DURATION, max_tilt_angle: float = MAX_TILT_ANGLE,
              max_variance: float = MAX_VARIANCE, min_scale: float = DEFAULT_MIN_SCALE,
              max_scale: float = DEFAULT_MAX_SCALE, gravity: float = GRAVITY
              ) -> CalibrationRecord:
    """Six-position calibration from one recording.

    The sensor is held still with each axis up and down in turn; the six
    still windows are found, the accelerometer's bias and scale fitted to
    them by damped least squares, and the gyroscope bias averaged over them.

    Parameters
    ----------
    acc : array_like, shape (n, 3) or (n, 6)
        Accelerometer samples, or alone as (n, 6) rows of accelerometer x, y,
        z then gyroscope x, y, z.
    gyro : array_like, shape (n, 3), optional
        Gyroscope samples, row i taken with accelerometer row i.
    sample_period : float
        Time between samples (finite, > 0); required.
    window_duration, step_duration : float
        Length of a still window and scan step of the search, in the unit of
        `sample_period` (defaults 1 and 0.5: seconds).
    max_tilt_angle : float
        Largest tilt of a still pose from its axis, rad (default 0.3).
    max_variance : float
        Largest per-axis accelerometer variance of a still window, in the
        square of the acceleration unit (default 0.01 (m/s^2)^2).
    min_scale, max_scale : float
        Accepted accelerometer scale factors (defaults 0.8 and 1.2).
    gravity : float
        Gravity in the acceleration unit (default 9.80665 m/s^2).

    Returns
    -------
    CalibrationRecord
        The gyroscope scale is 1, 1, 1 (not estimated).

    Raises
    ------
    ValueError
        For a non-finite or out-of-range threshold, naming it.
    OrvantaError
        When no calibration is found: a pose missing or too noisy, a window
        longer than the recording, a failed fit, or scales outside
        [min_scale, max_scale].
    """
    thresholds = _thresholds(sample_period, window_duration, step_duration, max_tilt_angle,
                             max_variance, gravity, min_scale, max_scale)
    out = np.empty(12)
    reason = ("no calibration: a pose is missing or too noisy, the window is longer than the "
              "recording, the fit failed or the scales left their bounds")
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


def _is_six_values(calibration: Union[CalibrationRecord, npt.ArrayLike]) -> bool:
    return not isinstance(calibration, CalibrationRecord) and np.size(calibration) == 6


def apply_calibration(samples: npt.ArrayLike,
                      calibration: Union[CalibrationRecord, npt.ArrayLike], *,
                      sensor: Optional[str] = None) -> Float64Array:
    """Corrects raw samples: (raw - bias) x scale per axis.

    Parameters
    ----------
    samples : array_like, shape (n, 6) or (n, 3)
        Rows of accelerometer x, y, z then gyroscope x, y, z, or the samples
        of one sensor.
    calibration : CalibrationRecord or array_like of 6, 9 or 12 values
        For rows, a whole record (a CalibrationRecord, or 9 or 12 values).
        For one sensor, a 6-value record (bias, scale), or a whole record
        with `sensor` saying which part applies. Every value must be finite
        (ValueError naming the part otherwise).
    sensor : {"accelerometer", "gyroscope"}, optional

    Returns
    -------
    ndarray, same shape as `samples`
        A sample with a non-finite value stays missing: NaN in its place (in
        rows, only in its sensor's half), where the library writes zeros.
    """
    s = _arrays.samples_or_rows(samples, "samples")
    count = s.shape[0]
    out = np.empty_like(s)
    if s.shape[1] == 6:
        if sensor is not None:
            raise ValueError("sensor applies to (n, 3) samples; rows hold both sensors")
        if _is_six_values(calibration):
            raise ValueError("rows of six columns need a 9- or 12-double record")
        record = _record(calibration)
        record.check_finite()
        _arrays.call(_c.ApplyIMUCalibration, s, count, 6, record.to_array(12), 12, out)
        _arrays.nan_for_missing(out[:, :3], s[:, :3])
        _arrays.nan_for_missing(out[:, 3:], s[:, 3:])
        return out
    if _is_six_values(calibration):
        if sensor is not None:
            raise ValueError("a 6-double record is one sensor's already; leave sensor out")
        values = _arrays.vector(calibration, "calibration", 6)  # type: ignore[arg-type]
        CalibrationRecord(_triplet(values[:3], "bias"), _triplet(values[3:], "scale")
                          ).check_finite()
    else:
        if sensor not in _SENSORS:
            raise ValueError("with a whole record, sensor must be 'accelerometer' or 'gyroscope'")
        record = _record(calibration)
        record.check_finite()
        values = record.to_array(6, sensor=sensor)
    _arrays.call(_c.ApplyCalibration, s, count, values, out)
    return _arrays.nan_for_missing(out, s)
