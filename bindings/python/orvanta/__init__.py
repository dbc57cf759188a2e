"""Orvanta: IMU orientation, attitude filtering, statistics and six-position
calibration, from Python.

Two layers over the same shared library:

- the numpy layer in snake_case (below): arrays in and out, shapes
  (ValueError) and types (TypeError) checked, parameters checked for
  finiteness and range (ValueError naming the parameter), missing samples
  kept missing (NaN rows), OrvantaError naming the export when the library
  returns 0;
- ``orvanta.exports`` (also importable from ``orvanta`` itself): the 47 C
  exports one to one under their own names (``GetYawPitchRollSeries``, ...),
  returning 1 or 0 as in C, with the C semantics (fallback values included)
  and the array lengths checked against the counts.

Conventions: SI units (rad, rad/s, m/s^2, s); quaternions w, x, y, z (scalar
first; `to_scalar_last` gives scipy's order), (4,) or (n, 4), carrying body
coordinates into world coordinates with the world z axis up; yaw, pitch,
roll (3,) or (n, 3) with R = Rz(yaw) Ry(-pitch) Rx(roll); samples (n, 3);
rows (n, 6) of accelerometer x, y, z then gyroscope x, y, z. A series result
has one row per input sample: row 0 is the attitude after sample 0.

The library is the one installed inside this package (``pip install .`` in
the repository's root builds it), unless the ``ORVANTA_LIBRARY`` environment
variable names another; it is loaded on first use (see ``library_path``).
"""

from ._library import ENVIRONMENT_VARIABLE, library_path
from .errors import LibraryNotFoundError, MissingExportError, OrvantaError
from .exports import *  # noqa: F401,F403  (the 47 exports, one to one)
from .exports import EXPORTS, missing_exports
from . import exports as _exports
from .orientation import (
    body_quaternion,
    body_yaw_pitch_roll,
    conjugate_quaternion,
    from_scalar_last,
    gravity_body,
    identity_quaternion,
    inverse_quaternion,
    multiply_quaternions,
    normalize_quaternion,
    quaternion_from_axis_angle,
    quaternion_from_yaw_pitch_roll,
    rotate_vector,
    to_scalar_last,
    world_quaternion,
    world_yaw_pitch_roll,
    yaw_pitch_roll,
)
from .attitude import (
    DEFAULT_MAX_SCALE,
    DEFAULT_MIN_SCALE,
    GRAVITY,
    INNER_HIGH_FRACTION,
    INNER_LOW_FRACTION,
    OUTER_HIGH_FRACTION,
    OUTER_LOW_FRACTION,
    adaptive_kp,
    attitude_times,
    gyro_step,
    integrate_gyro,
    mahony,
    mahony_adaptive,
    mahony_step,
    mahony_step_adaptive,
)
from .statics import initial_quaternion, is_still, mean, mean_norm, variance
from .calibration import CalibrationRecord, apply_calibration, calibrate
from ._version import __version__

__all__ = [
    # orientation
    "identity_quaternion", "normalize_quaternion", "conjugate_quaternion",
    "multiply_quaternions", "inverse_quaternion", "quaternion_from_axis_angle",
    "quaternion_from_yaw_pitch_roll", "yaw_pitch_roll", "rotate_vector", "gravity_body",
    "body_quaternion", "body_yaw_pitch_roll", "world_quaternion", "world_yaw_pitch_roll",
    "to_scalar_last", "from_scalar_last",
    # attitude propagation
    "gyro_step", "integrate_gyro", "mahony_step", "mahony_step_adaptive", "adaptive_kp",
    "mahony", "mahony_adaptive", "attitude_times",
    # statistics and stillness
    "mean", "variance", "mean_norm", "is_still", "initial_quaternion",
    # calibration
    "CalibrationRecord", "calibrate", "apply_calibration",
    # constants
    "GRAVITY", "INNER_LOW_FRACTION", "INNER_HIGH_FRACTION", "OUTER_LOW_FRACTION",
    "OUTER_HIGH_FRACTION", "DEFAULT_MIN_SCALE", "DEFAULT_MAX_SCALE",
    # the library, its errors and the one-to-one layer
    "library_path", "ENVIRONMENT_VARIABLE", "OrvantaError", "LibraryNotFoundError",
    "MissingExportError", "EXPORTS", "missing_exports", "__version__",
    *_exports.__all__,
]
