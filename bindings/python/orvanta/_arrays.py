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
copied, since the library reads aligned doubles. Wrong shapes and lengths
raise ValueError; a series longer than the library's 32-bit sample count is
refused before anything is converted or allocated.
"""

import numbers

import numpy as np

from .errors import OrvantaError

INT32_MAX = 2 ** 31 - 1

_NUMERIC_KINDS = "fiu"


def _real_array(values, name):
    """The values as an array of real numbers, not yet converted."""
    if isinstance(values, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array; fill its masked values first, for example "
                        "with .filled(np.nan)")
    array = np.asarray(values)
    if array.dtype.kind not in _NUMERIC_KINDS:
        raise TypeError(f"{name} must hold real numbers, got an array of {array.dtype}")
    return array


def _as_float64(values, name):
    array = np.ascontiguousarray(_real_array(values, name), dtype=np.float64)
    return array if array.flags.aligned else array.copy()


def _shape_text(width):
    return f"({width},)"


def vector(values, name, width):
    """A single value of `width` doubles: shape (width,)."""
    array = _as_float64(values, name)
    if array.shape != (width,):
        raise ValueError(f"{name} must have shape {_shape_text(width)}, got {array.shape}")
    return array


def series(values, name, width):
    """A series of samples: shape (n, width), 1 <= n <= 2**31 - 1."""
    array = _real_array(values, name)
    if array.ndim != 2 or array.shape[1] != width:
        raise ValueError(f"{name} must have shape (n, {width}), got {array.shape}")
    check_count(array.shape[0], name)
    return _as_float64(array, name)


def single_or_series(values, name, width):
    """Shape (width,) -> (array, False); shape (n, width) -> (array, True)."""
    array = _real_array(values, name)
    if array.ndim == 1:
        return vector(array, name, width), False
    if array.ndim == 2:
        return series(array, name, width), True
    raise ValueError(f"{name} must have shape ({width},) or (n, {width}), got {array.shape}")


def check_count(count, name):
    if count < 1:
        raise ValueError(f"{name} must hold at least one sample")
    if count > INT32_MAX:
        raise ValueError(f"{name} holds {count} samples; the library takes at most {INT32_MAX}")


def same_count(first, first_name, second, second_name):
    if first.shape[0] != second.shape[0]:
        raise ValueError(f"{first_name} and {second_name} must hold the same number of samples, "
                         f"got {first.shape[0]} and {second.shape[0]}")


def scalar(value, name):
    """A real number passed by value."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (numbers.Real, np.ndarray)):
        raise TypeError(f"{name} must be a real number, got {type(value).__name__}")
    array = np.asarray(value)
    if array.shape != () or array.dtype.kind not in _NUMERIC_KINDS:
        raise TypeError(f"{name} must be a real number, got {value!r}")
    return float(array)


def initial_quaternion(value, name="initial"):
    """The start attitude of a series: the identity when None."""
    if value is None:
        return np.array([1.0, 0.0, 0.0, 0.0])
    return vector(value, name, 4)


def call(export, *arguments, reason=None):
    """Calls `export`; raises OrvantaError naming it when it returns 0."""
    if export(*arguments) != 1:
        raise OrvantaError(export.name, reason)
