"""Argument checks and conversions of the numpy layer.

Every check runs before the library is called. Arrays become float64 and
C-contiguous by conversion of their values (ints and other float widths are
converted; an array that already fits is used as it is, without a copy);
complex, boolean, string and object data are refused with TypeError, since
no conversion of them to real numbers is safe to guess. Masked arrays are
refused with TypeError too: their masked entries hold arbitrary values that
the library would read as samples (fill them first, for example with
`array.filled(np.nan)`, which the statistics skip). An array whose doubles
are not aligned in memory (a view into a packed record or a byte buffer) is
copied, since the library reads aligned doubles. Shapes are checked before
anything is converted, so a huge view of the wrong shape costs no copy;
wrong shapes and lengths raise ValueError (rows are samples: a transposed
(3, n) array is refused, not read as three samples, unless n is 3), and a
series longer than the library's 32-bit sample count is refused before
anything is converted or allocated.

Parameters (gains, thresholds, time steps, start attitudes) must be finite
numbers in their range: anything else raises ValueError naming the
parameter and its value, since the library would turn it into a plausible
result (a gain of NaN makes every attitude the identity).
"""

import ctypes
import math
import numbers
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

from .errors import OrvantaError

Float64Array = npt.NDArray[np.float64]

INT32_MAX = 2 ** 31 - 1
MINIMUM_NORM = 1e-12
"""Quaternions and axes shorter than this are too short to divide by."""

_NUMERIC_KINDS = "fiu"


def _real_array(values: npt.ArrayLike, name: str) -> npt.NDArray[Any]:
    """The values as an array of real numbers, not yet converted."""
    if isinstance(values, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array; fill its masked values first, for example "
                        "with .filled(np.nan)")
    array = np.asarray(values)
    if array.dtype.kind not in _NUMERIC_KINDS:
        raise TypeError(f"{name} must hold real numbers, got an array of {array.dtype}")
    return array


def as_float64(array: npt.NDArray[Any]) -> Float64Array:
    """`array` as aligned, C-contiguous float64 (no copy when it already is)."""
    converted: Float64Array = np.ascontiguousarray(array, dtype=np.float64)
    return converted if converted.flags.aligned else converted.copy()


def vector(values: npt.ArrayLike, name: str, width: int) -> Float64Array:
    """A single value of `width` doubles: shape (width,)."""
    array = _real_array(values, name)
    if array.shape != (width,):
        raise ValueError(f"{name} must have shape ({width},), got {array.shape}")
    return as_float64(array)


def series(values: npt.ArrayLike, name: str, width: int) -> Float64Array:
    """A series of samples: shape (n, width), 1 <= n <= 2**31 - 1."""
    array = _real_array(values, name)
    if array.ndim != 2 or array.shape[1] != width:
        raise ValueError(f"{name} must have shape (n, {width}), got {array.shape}")
    check_count(array.shape[0], name)
    return as_float64(array)


def single_or_series(values: npt.ArrayLike, name: str, width: int) -> Tuple[Float64Array, bool]:
    """Shape (width,) -> (array, False); shape (n, width) -> (array, True)."""
    array = _real_array(values, name)
    if array.ndim == 1:
        return vector(array, name, width), False
    if array.ndim == 2:
        return series(array, name, width), True
    raise ValueError(f"{name} must have shape ({width},) or (n, {width}), got {array.shape}")


def samples_or_rows(values: npt.ArrayLike, name: str) -> Float64Array:
    """Samples of one sensor, (n, 3), or rows of both, (n, 6)."""
    array = _real_array(values, name)
    if array.ndim != 2 or array.shape[1] not in (3, 6):
        raise ValueError(f"{name} must have shape (n, 3) or (n, 6), got {array.shape}")
    return series(array, name, array.shape[1])


def record(values: npt.ArrayLike, name: str, sizes: Tuple[int, ...]) -> Float64Array:
    """A flat record of one of `sizes` doubles."""
    array = _real_array(values, name)
    if array.ndim != 1 or array.shape[0] not in sizes:
        allowed = ", ".join(str(size) for size in sizes[:-1]) + f" or {sizes[-1]}"
        raise ValueError(f"a calibration record has {allowed} values, got shape {array.shape}")
    return as_float64(array)


def check_count(count: int, name: str) -> None:
    if count < 1:
        raise ValueError(f"{name} must hold at least one sample")
    if count > INT32_MAX:
        raise ValueError(f"{name} holds {count} samples; the library takes at most {INT32_MAX}")


def same_count(first: Float64Array, first_name: str, second: Float64Array,
               second_name: str) -> None:
    if first.shape[0] != second.shape[0]:
        raise ValueError(f"{first_name} and {second_name} must hold the same number of samples, "
                         f"got {first.shape[0]} and {second.shape[0]}")


def finite_rows(array: Float64Array) -> npt.NDArray[np.bool_]:
    """Per row of an (n, k) array: whether all its values are finite."""
    finite: npt.NDArray[np.bool_] = np.isfinite(array).all(axis=1)
    return finite


def mark_missing(out: Float64Array, usable: npt.NDArray[np.bool_]) -> Float64Array:
    """NaN in the rows of `out` whose input was not usable."""
    if not usable.all():
        out[~usable] = np.nan
    return out


def all_finite(array: Float64Array) -> bool:
    """True when every value is finite, tested in one summing pass: NaN and
    the infinities make the sum non-finite. False also when the sum of
    finite values overflows, which only sends the caller to the row-by-row
    test."""
    with np.errstate(over="ignore", invalid="ignore"):
        return bool(np.isfinite(np.add.reduce(array, axis=None)))


def nan_for_missing(out: Float64Array, source: Float64Array) -> Float64Array:
    """NaN in the rows of `out` whose row of `source` holds a non-finite value."""
    if not all_finite(source):
        out[~finite_rows(source)] = np.nan
    return out


def scalar(value: object, name: str) -> float:
    """A real number passed by value (any value, NaN included)."""
    if type(value) is float:
        return value
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (numbers.Real, np.ndarray)):
        raise TypeError(f"{name} must be a real number, got {type(value).__name__}")
    array = np.asarray(value)
    if array.shape != ():
        raise TypeError(f"{name} must be a single number, got an array of shape {array.shape}")
    if array.dtype.kind not in _NUMERIC_KINDS:
        raise TypeError(f"{name} must be a real number, got an array of {array.dtype}")
    return float(array)


def finite(value: object, name: str) -> float:
    """A parameter that must be a finite number."""
    number = scalar(value, name)
    if not math.isfinite(number):
        raise ValueError(f"{name} must be a finite number, got {number!r}")
    return number


def positive(value: object, name: str) -> float:
    """A parameter that must be finite and > 0 (a time step, gravity)."""
    number = scalar(value, name)
    if not 0.0 < number < math.inf:
        raise ValueError(f"{name} must be a finite number > 0, got {number!r}")
    return number


def non_negative(value: object, name: str) -> float:
    """A parameter that must be finite and >= 0 (a proportional gain, a variance)."""
    number = scalar(value, name)
    if not 0.0 <= number < math.inf:
        raise ValueError(f"{name} must be a finite number >= 0, got {number!r}")
    return number


def check_order(low: float, low_name: str, high: float, high_name: str) -> None:
    if low > high:
        raise ValueError(f"{low_name} ({low!r}) must not exceed {high_name} ({high!r})")


_FLOAT64 = np.dtype(np.float64)


def _floats(values: npt.ArrayLike, name: str, width: int) -> Sequence[float]:
    """One value of `width` numbers as Python floats (NaN allowed). Tuples and
    lists of floats and float64 arrays of shape (width,) take a short path
    (single-sample calls are dominated by conversions); everything else goes
    through the checks of `vector`."""
    if type(values) is np.ndarray:
        if values.dtype is _FLOAT64 and values.shape == (width,):
            items: List[float] = values.tolist()
            return items
    elif isinstance(values, (tuple, list)):
        if len(values) == width:
            for item in values:
                if type(item) is not float:
                    break
            else:
                return values  # all floats, tested above
    converted: List[float] = vector(values, name, width).tolist()
    return converted


def single(values: npt.ArrayLike, name: str, width: int) -> Optional[Sequence[float]]:
    """For a function that takes one value of `width` numbers or a series:
    the one value as Python floats (NaN allowed), or None for a series. The
    short path of `_floats` first; a wrong shape raises ValueError naming
    both shapes the function takes."""
    if type(values) is np.ndarray and values.dtype is _FLOAT64 and values.shape == (width,):
        items: List[float] = values.tolist()
        return items
    if isinstance(values, (tuple, list)):
        if values and isinstance(values[0], (tuple, list, np.ndarray)):
            return None                               # rows: a series
        return _floats(values, name, width)
    array = _real_array(values, name)
    if array.ndim == 2:
        return None
    if array.ndim != 1:
        raise ValueError(f"{name} must have shape ({width},) or (n, {width}), got {array.shape}")
    return _floats(array, name, width)


def triple(values: npt.ArrayLike, name: str) -> Sequence[float]:
    """One sample of three values (NaN allowed) as Python floats."""
    if type(values) is np.ndarray and values.dtype is _FLOAT64 and values.shape == (3,):
        items: List[float] = values.tolist()
        return items
    return _floats(values, name, 3)


def step_inputs(quaternion: npt.ArrayLike, gyro: npt.ArrayLike,
                acc: npt.ArrayLike) -> Tuple[float, ...]:
    """The checked attitude (see `attitude`), one gyroscope sample and one
    accelerometer sample (NaN allowed in the samples) as Python floats, w, x,
    y, z, gx, gy, gz, ax, ay, az. float64 arrays of the right shapes take a
    short path within this one call: the per-sample steps are dominated by
    their conversions."""
    if type(quaternion) is np.ndarray and quaternion.dtype is _FLOAT64 \
            and quaternion.shape == (4,):
        w, x, y, z = quaternion.tolist()
        if not 1e-24 <= w * w + x * x + y * y + z * z < math.inf:    # as in `attitude`
            _refuse_attitude([w, x, y, z], "quaternion")
    else:
        w, x, y, z = attitude(quaternion, "quaternion")
    if type(gyro) is np.ndarray and gyro.dtype is _FLOAT64 and gyro.shape == (3,):
        gx, gy, gz = gyro.tolist()
    else:
        gx, gy, gz = _floats(gyro, "gyro", 3)
    if type(acc) is np.ndarray and acc.dtype is _FLOAT64 and acc.shape == (3,):
        ax, ay, az = acc.tolist()
    else:
        ax, ay, az = _floats(acc, "acc", 3)
    return w, x, y, z, gx, gy, gz, ax, ay, az


def quadruple(values: npt.ArrayLike, name: str) -> Sequence[float]:
    """One quaternion (NaN allowed) as Python floats."""
    return _floats(values, name, 4)


def _refuse_attitude(items: Sequence[float], name: str) -> None:
    """ValueError unless w, x, y, z are finite and of norm >= 1e-12."""
    w, x, y, z = items
    # x * 0 is 0 for a finite x and NaN for NaN and both infinities.
    if w * 0.0 + x * 0.0 + y * 0.0 + z * 0.0 != 0.0:
        raise ValueError(f"{name} must be a finite quaternion, got {list(items)!r}")
    if math.sqrt(w * w + x * x + y * y + z * z) < MINIMUM_NORM:
        raise ValueError(f"{name} must be a quaternion of norm >= 1e-12 (an attitude), "
                         f"got {list(items)!r}")


def attitude(values: npt.ArrayLike, name: str) -> Sequence[float]:
    """A start attitude, w, x, y, z, as Python floats: finite and of norm at
    least 1e-12 (the library would silently replace either by the identity)."""
    items = _floats(values, name, 4)
    w, x, y, z = items
    # NaN fails the test, and so does an infinite sum: an infinite or NaN
    # component, or finite squares that overflow, which the library rescales.
    if not 1e-24 <= w * w + x * x + y * y + z * z < math.inf:
        _refuse_attitude(items, name)
    return items


QuaternionBuffer = ctypes.c_double * 4


def attitude_buffer(values: npt.ArrayLike, name: str) -> "ctypes.Array[ctypes.c_double]":
    """A checked attitude (see `attitude`) as the library's four doubles."""
    if type(values) is np.ndarray and values.dtype is _FLOAT64 and values.shape == (4,):
        items: List[float] = values.tolist()
        w, x, y, z = items
        if not 1e-24 <= w * w + x * x + y * y + z * z < math.inf:    # as in `attitude`
            _refuse_attitude(items, name)
        try:
            return QuaternionBuffer.from_buffer_copy(values)  # type: ignore[arg-type]
        except ValueError:                     # a strided view: no single block to copy
            return QuaternionBuffer(w, x, y, z)
    return QuaternionBuffer(*attitude(values, name))


def initial_quaternion(value: Optional[npt.ArrayLike], name: str = "initial") -> Float64Array:
    """The start attitude of a series: the identity when None."""
    if value is None:
        return np.array([1.0, 0.0, 0.0, 0.0])
    return np.array(attitude(value, name), dtype=np.float64)


def call(export: Any, *arguments: object, reason: Optional[str] = None) -> None:
    """Calls `export`; raises OrvantaError naming it when it returns 0."""
    if export(*arguments) != 1:
        raise OrvantaError(export.name, reason)
