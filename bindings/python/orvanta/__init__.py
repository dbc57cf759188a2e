"""Orvanta: IMU orientation, attitude filtering, statistics and six-position
calibration, from Python.

Two layers over the same shared library:

- ``orvanta.exports`` (also importable from ``orvanta`` itself): the C
  exports one to one under their own names (``GetYawPitchRollSeries``, ...),
  returning 1 or 0 as in C;
- the snake_case numpy layer below, which checks shapes (ValueError) and
  types (TypeError) before calling, converts arrays to float64 C order, and
  raises OrvantaError naming the export when the library returns 0.

The library is the one installed inside this package (``pip install .`` in
the repository's root builds it), unless the ``ORVANTA_LIBRARY`` environment
variable names another; it is loaded on first use (see ``library_path``).
"""

from ._library import ENVIRONMENT_VARIABLE, library_path
from .errors import LibraryNotFoundError, MissingExportError, OrvantaError
from .exports import *  # noqa: F401,F403  (the 47 exports, one to one)
from .exports import EXPORTS, missing_exports
from .orientation import (
    body_quaternion,
    body_yaw_pitch_roll,
    conjugate_quaternion,
    gravity_body,
    identity_quaternion,
    normalize_quaternion,
    quaternion_from_axis_angle,
    quaternion_from_yaw_pitch_roll,
    rotate_vector,
    world_quaternion,
    world_yaw_pitch_roll,
    yaw_pitch_roll,
)
from .attitude import (
    GRAVITY,
    adaptive_kp,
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
