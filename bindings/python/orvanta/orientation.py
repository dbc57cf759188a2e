"""Orientation math on numpy arrays.

Quaternions are w, x, y, z (scalar first), shape (4,) or (n, 4); they carry
body coordinates into world coordinates, v_world = q (x) (0, v) (x) q*, with
the world z axis up. Yaw, pitch, roll are radians, shape (3,) or (n, 3):
R = Rz(yaw) Ry(-pitch) Rx(roll), that is scipy's
``Rotation.from_euler('ZYX', [yaw, -pitch, roll])``.

Functions that accept a single value or a series return the same form: a
(4,) quaternion gives a (3,) result, an (n, 4) series an (n, 3) result.
"""

import numpy as np

from . import _arrays
from . import exports as _c


def identity_quaternion():
    """The identity quaternion (1, 0, 0, 0)."""
    out = np.empty(4)
    _arrays.call(_c.IdentityQuaternion, out)
    return out


def normalize_quaternion(quaternion):
    """The quaternion divided by its norm; the identity when it is non-finite
    or shorter than 1e-12. The sign is kept."""
    q = _arrays.vector(quaternion, "quaternion", 4)
    out = np.empty(4)
    _arrays.call(_c.NormalizeQuaternion, q, out)
    return out


def conjugate_quaternion(quaternion):
    """(w, -x, -y, -z)."""
    q = _arrays.vector(quaternion, "quaternion", 4)
    out = np.empty(4)
    _arrays.call(_c.ConjugateQuaternion, q, out)
    return out


def quaternion_from_axis_angle(axis, angle):
    """The rotation by `angle` (rad, right-handed) about `axis` (shape (3,),
    any length); the identity for a non-finite input or an axis shorter than
    1e-12."""
    a = _arrays.vector(axis, "axis", 3)
    angle = _arrays.scalar(angle, "angle")
    out = np.empty(4)
    _arrays.call(_c.GetQuaternionFromAxisAngle, a[0], a[1], a[2], angle, out)
    return out


def quaternion_from_yaw_pitch_roll(angles):
    """Yaw, pitch, roll (rad), (3,) or (n, 3), to quaternions (4,) or (n, 4)."""
    ypr, is_series = _arrays.single_or_series(angles, "angles", 3)
    if not is_series:
        out = np.empty(4)
        _arrays.call(_c.GetQuaternionFromYawPitchRoll, ypr[0], ypr[1], ypr[2], out)
        return out
    out = np.empty((ypr.shape[0], 4))
    _arrays.call(_c.GetQuaternionSeriesFromYawPitchRollSeries, ypr, ypr.shape[0], out)
    return out


def yaw_pitch_roll(quaternions):
    """Quaternions, (4,) or (n, 4), to yaw, pitch, roll (rad), (3,) or (n, 3).
    Yaw and roll lie in [-pi, pi], pitch in [-pi/2, pi/2]."""
    q, is_series = _arrays.single_or_series(quaternions, "quaternions", 4)
    if not is_series:
        out = np.empty(3)
        _arrays.call(_c.GetYawPitchRoll, q, out)
        return out
    out = np.empty((q.shape[0], 3))
    _arrays.call(_c.GetYawPitchRollSeries, q, q.shape[0], out)
    return out


def rotate_vector(quaternions, vector):
    """`vector` (3,) in body axes rotated into world axes by each quaternion:
    (4,) gives (3,), (n, 4) gives (n, 3)."""
    q, is_series = _arrays.single_or_series(quaternions, "quaternions", 4)
    v = _arrays.vector(vector, "vector", 3)
    if not is_series:
        out = np.empty(3)
        _arrays.call(_c.QuaternionRotateVector3, q, v, out)
        return out
    out = np.empty((q.shape[0], 3))
    _arrays.call(_c.QuaternionSeriesRotateVector3, q, q.shape[0], v, out)
    return out


def gravity_body(quaternion):
    """The world up axis seen in body coordinates (unit length): what a still
    accelerometer reads, divided by its norm."""
    q = _arrays.vector(quaternion, "quaternion", 4)
    out = np.empty(3)
    _arrays.call(_c.GetGravityBody, q, out)
    return out


def _relative(quaternions, reference, single, series_export, width):
    q, is_series = _arrays.single_or_series(quaternions, "quaternions", 4)
    r = _arrays.vector(reference, "reference", 4)
    if not is_series:
        out = np.empty(width)
        _arrays.call(single, q, r, out)
        return out
    out = np.empty((q.shape[0], width))
    _arrays.call(series_export, q, r, q.shape[0], out)
    return out


def body_quaternion(quaternions, reference):
    """r* (x) q for each attitude q: the turn from the reference attitude r,
    about the reference body's axes (so q = r (x) result)."""
    return _relative(quaternions, reference, _c.GetBodyQuaternion,
                     _c.GetBodyQuaternionSeries, 4)


def body_yaw_pitch_roll(quaternions, reference):
    """Yaw, pitch, roll of `body_quaternion`."""
    return _relative(quaternions, reference, _c.GetBodyYawPitchRoll,
                     _c.GetBodyYawPitchRollSeries, 3)


def world_quaternion(quaternions, reference):
    """q (x) r* for each attitude q: the turn from the reference attitude r,
    about the world axes (so q = result (x) r)."""
    return _relative(quaternions, reference, _c.GetWorldQuaternion,
                     _c.GetWorldQuaternionSeries, 4)


def world_yaw_pitch_roll(quaternions, reference):
    """Yaw, pitch, roll of `world_quaternion`."""
    return _relative(quaternions, reference, _c.GetWorldYawPitchRoll,
                     _c.GetWorldYawPitchRollSeries, 3)
