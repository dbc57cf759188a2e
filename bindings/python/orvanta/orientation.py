"""Orientation math on numpy arrays.

Quaternions are w, x, y, z (scalar first), shape (4,) or (n, 4); they carry
body coordinates into world coordinates, v_world = q (x) (0, v) (x) q*, with
the world z axis up. scipy's ``Rotation`` stores x, y, z, w: see
`to_scalar_last` and `from_scalar_last`. Yaw, pitch, roll are radians (or
degrees with ``degrees=True``), shape (3,) or (n, 3):
R = Rz(yaw) Ry(-pitch) Rx(roll), that is scipy's
``Rotation.from_euler('ZYX', [yaw, -pitch, roll])``.

Functions that accept a single value or a series return the same form: a
(4,) quaternion gives a (3,) result, an (n, 4) series an (n, 3) result, row i
belonging to input row i.

Missing values stay missing: an input row holding a NaN or an infinity gives
a row of NaN, where the library itself writes a fixed fallback (the
identity, zero angles, a zero vector). Finite but degenerate quaternions
(shorter than 1e-12) keep the library's meaning, the identity rotation.
"""

import ctypes
import math
from typing import Any, Callable, List

import numpy as np
import numpy.typing as npt

from . import _arrays
from . import exports as _c
from ._arrays import Float64Array
from ._library import Bound

__all__ = [
    "identity_quaternion", "normalize_quaternion", "conjugate_quaternion",
    "multiply_quaternions", "inverse_quaternion", "quaternion_from_axis_angle",
    "quaternion_from_yaw_pitch_roll", "yaw_pitch_roll", "rotate_vector", "gravity_body",
    "body_quaternion", "body_yaw_pitch_roll", "world_quaternion", "world_yaw_pitch_roll",
    "to_scalar_last", "from_scalar_last",
]

_Double = ctypes.c_double
_Quaternion = ctypes.c_double * 4
_Triple = ctypes.c_double * 3

_NORMALIZE = Bound("NormalizeQuaternion", (_Quaternion, _Quaternion))
_FROM_AXIS_ANGLE = Bound("GetQuaternionFromAxisAngle", (_Double,) * 4 + (_Quaternion,))
_FROM_ANGLES = Bound("GetQuaternionFromYawPitchRoll", (_Double,) * 3 + (_Quaternion,))
_ANGLES = Bound("GetYawPitchRoll", (_Quaternion, _Triple))
_ROTATE = Bound("QuaternionRotateVector3", (_Quaternion, _Triple, _Triple))
_GRAVITY = Bound("GetGravityBody", (_Quaternion, _Triple))
_RELATIVE = {
    name: Bound(name, (_Quaternion, _Quaternion, _Quaternion if "Quaternion" in name else _Triple))
    for name in ("GetBodyQuaternion", "GetBodyYawPitchRoll", "GetWorldQuaternion",
                 "GetWorldYawPitchRoll")}


def _array(buffer: "ctypes.Array[ctypes.c_double]") -> Float64Array:
    """A numpy view of a ctypes result buffer (no copy)."""
    return np.frombuffer(buffer)  # type: ignore[call-overload,no-any-return]


def _missing(width: int) -> Float64Array:
    return np.full(width, np.nan)


def _degrees_out(angles: Float64Array, degrees: bool) -> Float64Array:
    return np.degrees(angles) if degrees else angles


def identity_quaternion() -> Float64Array:
    """The identity quaternion.

    Returns
    -------
    ndarray, shape (4,)
        (1, 0, 0, 0), w first.
    """
    return np.array([1.0, 0.0, 0.0, 0.0])


def _unit_rows(q: Float64Array) -> Float64Array:
    """The library's normalisation of each finite row of an (n, 4) array, bit
    for bit: the sum of squares left to right, its square root, a division
    per component. Rows the plain formula does not cover (a norm below 1e-12,
    squares that overflow) are left to the library; non-finite rows give NaN."""
    with np.errstate(invalid="ignore", over="ignore"):
        squares = q[:, 0] * q[:, 0] + q[:, 1] * q[:, 1] + q[:, 2] * q[:, 2] + q[:, 3] * q[:, 3]
        norm = np.sqrt(squares)
        ordinary = np.isfinite(norm) & (norm >= _arrays.MINIMUM_NORM)
        out: Float64Array = q / np.where(ordinary, norm, 1.0)[:, None]
    usable = _arrays.finite_rows(q)
    for row in np.flatnonzero(usable & ~ordinary):
        buffer = _Quaternion()
        _NORMALIZE.call(_Quaternion(*q[row].tolist()), buffer)
        out[row] = buffer
    return _arrays.mark_missing(out, usable)


def normalize_quaternion(quaternions: npt.ArrayLike) -> Float64Array:
    """Quaternions divided by their norms.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)
        w, x, y, z.

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        Unit quaternions, signs kept (no canonical w >= 0). A row with a
        non-finite value gives NaN; a finite row shorter than 1e-12 gives the
        identity, as in the library. The same bits as ``NormalizeQuaternion``.
    """
    one = _arrays.single(quaternions, "quaternions", 4)
    if one is None:
        return _unit_rows(_arrays.series(quaternions, "quaternions", 4))
    w, x, y, z = one
    if w * 0.0 + x * 0.0 + y * 0.0 + z * 0.0 != 0.0:
        return _missing(4)
    out = _Quaternion()
    _NORMALIZE.call(_Quaternion(w, x, y, z), out)
    return _array(out)


def conjugate_quaternion(quaternions: npt.ArrayLike) -> Float64Array:
    """(w, -x, -y, -z) of each quaternion: the inverse rotation of a unit
    quaternion.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        The sign bits of x, y, z flipped; NaN passes through. The same bits
        as ``ConjugateQuaternion``.
    """
    q, _ = _arrays.single_or_series(quaternions, "quaternions", 4)
    out = q.copy()
    np.negative(out[..., 1:], out=out[..., 1:])
    return out


def multiply_quaternions(p: npt.ArrayLike, q: npt.ArrayLike) -> Float64Array:
    """The Hamilton product p (x) q, not normalised.

    For attitudes, p (x) q applies q first, then p (scipy: ``P * Q``).

    Parameters
    ----------
    p, q : array_like, shape (4,) or (n, 4)
        w, x, y, z. A single quaternion pairs with every row of the other.

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        Each component summed left to right in the library's order
        (w = pw qw - px qx - py qy - pz qz, ...). NaN propagates.
    """
    a, a_series = _arrays.single_or_series(p, "p", 4)
    b, b_series = _arrays.single_or_series(q, "q", 4)
    if a_series and b_series:
        _arrays.same_count(a, "p", b, "q")
    pw, px, py, pz = a[..., 0], a[..., 1], a[..., 2], a[..., 3]
    qw, qx, qy, qz = b[..., 0], b[..., 1], b[..., 2], b[..., 3]
    out: Float64Array = np.stack([
        pw * qw - px * qx - py * qy - pz * qz,
        pw * qx + px * qw + py * qz - pz * qy,
        pw * qy - px * qz + py * qw + pz * qx,
        pw * qz + px * qy - py * qx + pz * qw], axis=-1)
    return out


def inverse_quaternion(quaternions: npt.ArrayLike) -> Float64Array:
    """The inverse q^-1 = q* / |q|^2, so that q (x) q^-1 is the identity.

    For unit quaternions this is `conjugate_quaternion`.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        A zero or non-finite row has no inverse and gives NaN. Components are
        scaled by the largest magnitude first, so that neither squares that
        overflow nor ones that vanish spoil the result.
    """
    q, _ = _arrays.single_or_series(quaternions, "quaternions", 4)
    with np.errstate(invalid="ignore", divide="ignore"):
        largest = np.max(np.abs(q), axis=-1, keepdims=True)
        largest = np.where((largest > 0.0) & np.isfinite(largest), largest, np.nan)
        scaled = q / largest
        squares = np.sum(scaled * scaled, axis=-1, keepdims=True)
        out: Float64Array = scaled / squares / largest
    np.negative(out[..., 1:], out=out[..., 1:])
    return out


def to_scalar_last(quaternions: npt.ArrayLike) -> Float64Array:
    """w, x, y, z -> x, y, z, w: the order of scipy's ``Rotation.from_quat``.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        A new array, values unchanged.
    """
    q, _ = _arrays.single_or_series(quaternions, "quaternions", 4)
    out: Float64Array = q[..., [1, 2, 3, 0]]
    return out


def from_scalar_last(quaternions: npt.ArrayLike) -> Float64Array:
    """x, y, z, w (scipy's ``Rotation.as_quat``) -> w, x, y, z.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        A new array, values unchanged.
    """
    q, _ = _arrays.single_or_series(quaternions, "quaternions (x, y, z, w)", 4)
    out: Float64Array = q[..., [3, 0, 1, 2]]
    return out


def quaternion_from_axis_angle(axis: npt.ArrayLike, angle: float, *,
                               degrees: bool = False) -> Float64Array:
    """The rotation by `angle` about `axis`.

    Parameters
    ----------
    axis : array_like, shape (3,)
        Any length; it is normalised.
    angle : float
        Radians (degrees with ``degrees=True``), right-handed about the axis.

    Returns
    -------
    ndarray, shape (4,)
        w, x, y, z. NaN when the axis or the angle is not finite; the identity
        for an axis shorter than 1e-12, as in the library.
    """
    x, y, z = _arrays.triple(axis, "axis")
    radians = _arrays.scalar(angle, "angle")
    if degrees:
        radians = math.radians(radians)
    if x * 0.0 + y * 0.0 + z * 0.0 + radians * 0.0 != 0.0:
        return _missing(4)
    out = _Quaternion()
    _FROM_AXIS_ANGLE.call(x, y, z, radians, out)
    return _array(out)


def quaternion_from_yaw_pitch_roll(angles: npt.ArrayLike, *,
                                   degrees: bool = False) -> Float64Array:
    """Attitudes from yaw, pitch and roll.

    Parameters
    ----------
    angles : array_like, shape (3,) or (n, 3)
        Yaw about +z, then pitch about -y, then roll about +x, in radians
        (degrees with ``degrees=True``).

    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        Unit quaternions w, x, y, z; NaN for a row with a non-finite angle.
    """
    one = _arrays.single(angles, "angles", 3)
    if one is not None:
        yaw, pitch, roll = one
        if degrees:
            yaw, pitch, roll = math.radians(yaw), math.radians(pitch), math.radians(roll)
        if yaw * 0.0 + pitch * 0.0 + roll * 0.0 != 0.0:
            return _missing(4)
        buffer = _Quaternion()
        _FROM_ANGLES.call(yaw, pitch, roll, buffer)
        return _array(buffer)
    ypr = _arrays.series(angles, "angles", 3)
    if degrees:
        ypr = np.radians(ypr)
    out = np.empty((ypr.shape[0], 4))
    _arrays.call(_c.GetQuaternionSeriesFromYawPitchRollSeries, ypr, ypr.shape[0], out)
    return _arrays.nan_for_missing(out, ypr)


def yaw_pitch_roll(quaternions: npt.ArrayLike, *, degrees: bool = False) -> Float64Array:
    """Yaw, pitch and roll of attitudes.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)
        w, x, y, z, any length (normalised first).

    Returns
    -------
    ndarray, shape (3,) or (n, 3)
        Yaw in [-pi, pi], pitch in [-pi/2, pi/2], roll in [-pi, pi] (radians,
        or degrees with ``degrees=True``); at pitch +-pi/2 the turn about the
        vertical is reported whole in yaw and roll is 0. NaN for a row with a
        non-finite value (the library writes zeros there).
    """
    one = _arrays.single(quaternions, "quaternions", 4)
    if one is not None:
        w, x, y, z = one
        if w * 0.0 + x * 0.0 + y * 0.0 + z * 0.0 != 0.0:
            return _missing(3)
        buffer = _Triple()
        _ANGLES.call(_Quaternion(w, x, y, z), buffer)
        angles = np.frombuffer(buffer)  # type: ignore[call-overload]
        return np.degrees(angles) if degrees else angles  # type: ignore[no-any-return]
    q = _arrays.series(quaternions, "quaternions", 4)
    out = np.empty((q.shape[0], 3))
    _arrays.call(_c.GetYawPitchRollSeries, q, q.shape[0], out)
    return _degrees_out(_arrays.nan_for_missing(out, q), degrees)


def _rotate_by_unit(u: Float64Array, v: Float64Array) -> Float64Array:
    """v + w t + u x t with t = 2 (u x v), for unit quaternions u, in the
    library's order of operations (the same bits as its rotation)."""
    w, ux, uy, uz = u[..., 0], u[..., 1], u[..., 2], u[..., 3]
    vx, vy, vz = v[..., 0], v[..., 1], v[..., 2]
    tx = 2.0 * (uy * vz - uz * vy)
    ty = 2.0 * (uz * vx - ux * vz)
    tz = 2.0 * (ux * vy - uy * vx)
    out: Float64Array = np.stack([vx + w * tx + (uy * tz - uz * ty),
                                  vy + w * ty + (uz * tx - ux * tz),
                                  vz + w * tz + (ux * ty - uy * tx)], axis=-1)
    return out


def rotate_vector(quaternions: npt.ArrayLike, vectors: npt.ArrayLike) -> Float64Array:
    """Vectors in body axes rotated into world axes: q (x) (0, v) (x) q*.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)
        Attitudes w, x, y, z (normalised first).
    vectors : array_like, shape (3,) or (n, 3)
        One vector for every attitude, or one per attitude (row i with
        quaternion i); one attitude may also turn n vectors.

    Returns
    -------
    ndarray, shape (3,) or (n, 3)
        NaN for a row whose quaternion or vector holds a non-finite value
        (the library writes zeros there). The same bits as
        ``QuaternionRotateVector3``. To rotate from world into body axes, pass
        `conjugate_quaternion` of the attitudes.
    """
    one_q = _arrays.single(quaternions, "quaternions", 4)
    one_v = _arrays.single(vectors, "vectors", 3) if one_q is not None else None
    if one_q is not None and one_v is not None:
        w, x, y, z = one_q
        vx, vy, vz = one_v
        if w * 0.0 + x * 0.0 + y * 0.0 + z * 0.0 + vx * 0.0 + vy * 0.0 + vz * 0.0 != 0.0:
            return _missing(3)
        buffer = _Triple()
        _ROTATE.call(_Quaternion(w, x, y, z), _Triple(vx, vy, vz), buffer)
        return _array(buffer)
    q, q_series = _arrays.single_or_series(quaternions, "quaternions", 4)
    v, v_series = _arrays.single_or_series(vectors, "vectors", 3)
    if not v_series:
        out = np.empty((q.shape[0], 3))
        _arrays.call(_c.QuaternionSeriesRotateVector3, q, q.shape[0], v, out)
        if not np.isfinite(v).all():
            out[:] = np.nan
        return _arrays.nan_for_missing(out, q)
    if q_series:
        _arrays.same_count(q, "quaternions", v, "vectors")
    unit = _unit_rows(q if q_series else q[None, :])
    return _arrays.nan_for_missing(_rotate_by_unit(unit, v), v)


def gravity_body(quaternions: npt.ArrayLike) -> Float64Array:
    """The world up axis (+z) seen in body coordinates.

    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)
        Attitudes w, x, y, z.

    Returns
    -------
    ndarray, shape (3,) or (n, 3)
        Unit vectors: what a still accelerometer reads, divided by its norm,
        (sin pitch, cos pitch sin roll, cos pitch cos roll). NaN for a
        non-finite quaternion (the library writes zeros).
    """
    one = _arrays.single(quaternions, "quaternions", 4)
    if one is not None:
        w, x, y, z = one
        if w * 0.0 + x * 0.0 + y * 0.0 + z * 0.0 != 0.0:
            return _missing(3)
        buffer = _Triple()
        _GRAVITY.call(_Quaternion(w, x, y, z), buffer)
        return _array(buffer)
    q = _arrays.series(quaternions, "quaternions", 4)
    # GravityBody is the rotation of +z by the conjugate, row by row.
    conjugate = conjugate_quaternion(q)
    out = np.empty((q.shape[0], 3))
    _arrays.call(_c.QuaternionSeriesRotateVector3, conjugate, q.shape[0],
                 np.array([0.0, 0.0, 1.0]), out)
    return _arrays.nan_for_missing(out, q)


def _relative(quaternions: npt.ArrayLike, reference: npt.ArrayLike, single: str,
              series_export: _c.Export, width: int) -> Float64Array:
    one = _arrays.single(quaternions, "quaternions", 4)
    r = _arrays.attitude_buffer(reference, "reference")
    if one is not None:
        w, x, y, z = one
        if w * 0.0 + x * 0.0 + y * 0.0 + z * 0.0 != 0.0:
            return _missing(width)
        buffer = _Quaternion() if width == 4 else _Triple()
        _RELATIVE[single].call(_Quaternion(w, x, y, z), r, buffer)
        return _array(buffer)
    q = _arrays.series(quaternions, "quaternions", 4)
    out = np.empty((q.shape[0], width))
    _arrays.call(series_export, q, np.array(r[:]), q.shape[0], out)
    return _arrays.nan_for_missing(out, q)


_REFERENCE_DOC = """
    Parameters
    ----------
    quaternions : array_like, shape (4,) or (n, 4)
        Attitudes q, w, x, y, z.
    reference : array_like, shape (4,)
        The reference attitude r: finite and not shorter than 1e-12
        (ValueError otherwise).
"""


def body_quaternion(quaternions: npt.ArrayLike, reference: npt.ArrayLike) -> Float64Array:
    """r* (x) q for each attitude q: the turn from the reference attitude r
    about the reference body's axes (so q = r (x) result).
    {0}
    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        Unit quaternions; NaN for a non-finite q.
    """
    return _relative(quaternions, reference, "GetBodyQuaternion", _c.GetBodyQuaternionSeries, 4)


def body_yaw_pitch_roll(quaternions: npt.ArrayLike, reference: npt.ArrayLike, *,
                        degrees: bool = False) -> Float64Array:
    """Yaw, pitch, roll of `body_quaternion`: the attitude's angles seen from
    the reference body.
    {0}
    Returns
    -------
    ndarray, shape (3,) or (n, 3)
        Radians (degrees with ``degrees=True``); NaN for a non-finite q.
    """
    return _degrees_out(_relative(quaternions, reference, "GetBodyYawPitchRoll",
                                  _c.GetBodyYawPitchRollSeries, 3), degrees)


def world_quaternion(quaternions: npt.ArrayLike, reference: npt.ArrayLike) -> Float64Array:
    """q (x) r* for each attitude q: the turn from the reference attitude r
    about the world axes (so q = result (x) r).
    {0}
    Returns
    -------
    ndarray, shape (4,) or (n, 4)
        Unit quaternions; NaN for a non-finite q.
    """
    return _relative(quaternions, reference, "GetWorldQuaternion",
                     _c.GetWorldQuaternionSeries, 4)


def world_yaw_pitch_roll(quaternions: npt.ArrayLike, reference: npt.ArrayLike, *,
                         degrees: bool = False) -> Float64Array:
    """Yaw, pitch, roll of `world_quaternion`.
    {0}
    Returns
    -------
    ndarray, shape (3,) or (n, 3)
        Radians (degrees with ``degrees=True``); NaN for a non-finite q.
    """
    return _degrees_out(_relative(quaternions, reference, "GetWorldYawPitchRoll",
                                  _c.GetWorldYawPitchRollSeries, 3), degrees)


def _document_reference() -> None:
    functions: List[Callable[..., Any]] = [body_quaternion, body_yaw_pitch_roll,
                                          world_quaternion, world_yaw_pitch_roll]
    for function in functions:
        function.__doc__ = (function.__doc__ or "").replace("{0}", _REFERENCE_DOC)


_document_reference()
