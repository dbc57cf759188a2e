"""The library's exports, one to one, under their own names.

Each name below calls the C function of the same name with the argument types
of ``orvanta.h`` declared, and returns its int32 result (1 success, 0 failure)
exactly as C does; nothing is converted beyond the types. The library reads and
writes ``count`` x stride doubles and cannot see how long an array really is,
so the lengths are checked here before the call: a numpy array, a ctypes
array (or ``byref`` of one) or a list shorter than what the count and the
other arguments make the function read or write raises ValueError, and the C
function is not called. A bare ctypes pointer carries no length; with one,
as in C, the caller answers for the length.

Arguments:

- ``double`` and ``int32`` parameters take Python numbers (an ``int32`` out of
  range raises instead of wrapping around);
- ``const double[...]`` parameters take a float64 C-contiguous numpy array, a
  ctypes ``c_double`` array or pointer, or a list/tuple of numbers (copied
  into a temporary array);
- ``double[...]`` outputs take a writable float64 C-contiguous numpy array or
  a ctypes ``c_double`` array or pointer;
- ``int32*`` outputs take a writable int32 numpy array, a ``ctypes.c_int32``
  passed with ``ctypes.byref``, or a ctypes ``c_int32`` array or pointer;
- ``None`` passes a null pointer.

A numpy array of another dtype or memory layout is refused with TypeError:
its bytes would be read as something they are not.

The library is loaded on the first call (see ``orvanta._library``). A name that
the loaded library does not export raises ``MissingExportError`` when it is
called; the other exports work normally.
"""

import ctypes
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _library
from .errors import MissingExportError

_INT32_MIN = -(2 ** 31)
_INT32_MAX = 2 ** 31 - 1

_DoublePointer: Any = ctypes.POINTER(ctypes.c_double)
_Int32Pointer: Any = ctypes.POINTER(ctypes.c_int32)


def _numpy_pointer(array: npt.NDArray[Any], dtype: Any, pointer_type: Any,
                   writable: bool) -> Any:
    if array.dtype != dtype:
        raise TypeError(f"expected a numpy array of {np.dtype(dtype).name}, got {array.dtype}")
    if not array.flags.c_contiguous:
        raise TypeError("expected a C-contiguous numpy array")
    if writable and not array.flags.writeable:
        raise TypeError("expected a writable numpy array for an output")
    return array.ctypes.data_as(pointer_type)


class ConstDoubleArray:
    """``const double*``: an input array of doubles."""

    @classmethod
    def from_param(cls, value: object) -> Any:
        if value is None:
            return None
        if isinstance(value, np.ndarray):
            return _numpy_pointer(value, np.float64, _DoublePointer, writable=False)
        if isinstance(value, (list, tuple)):
            return (ctypes.c_double * len(value))(*value)
        return _DoublePointer.from_param(value)


class DoubleArray:
    """``double*``: an output array of doubles."""

    @classmethod
    def from_param(cls, value: object) -> Any:
        if value is None:
            return None
        if isinstance(value, np.ndarray):
            return _numpy_pointer(value, np.float64, _DoublePointer, writable=True)
        return _DoublePointer.from_param(value)


class Int32Array:
    """``int32_t*``: an output of 32-bit integers."""

    @classmethod
    def from_param(cls, value: object) -> Any:
        if value is None:
            return None
        if isinstance(value, np.ndarray):
            return _numpy_pointer(value, np.int32, _Int32Pointer, writable=True)
        return _Int32Pointer.from_param(value)


class Int32(ctypes.c_int32):
    """``int32_t`` by value; out-of-range values raise instead of wrapping."""

    @classmethod
    def from_param(cls, value: Any) -> Any:
        if isinstance(value, bool) or not isinstance(value, int):
            try:
                value = value.__index__()
            except AttributeError:
                raise TypeError(f"expected an integer, got {type(value).__name__}") from None
        if not _INT32_MIN <= value <= _INT32_MAX:
            raise OverflowError(f"{value} does not fit in an int32")
        return ctypes.c_int32(value)


# C parameter type as written in the table -> ctypes argument type.
_PARAMETER_TYPES: Dict[str, Any] = {
    "double": ctypes.c_double,
    "int32": Int32,
    "const double*": ConstDoubleArray,
    "double*": DoubleArray,
    "int32*": Int32Array,
}

Parameters = List[Tuple[str, str]]


def _parameter_type(declaration: str) -> str:
    """'const double[4 x count]' -> 'const double*', 'double[3]' -> 'double*'."""
    base = declaration.split("[", 1)[0].strip()
    if "[" in declaration:
        base += "*"
    return base


class _Length:
    """How many elements a pointer argument must hold: the product of the
    factors of its declaration, each a number or an int32 argument
    ('3 x count', 'columns x count', 'calibrationCount'); 1 for 'int32*'."""

    def __init__(self, index: int, name: str, declaration: str, parameters: Parameters):
        self.index = index
        self.name = name
        self.rule = declaration.split("[", 1)[1].rstrip("]") if "[" in declaration else "1"
        self.element_size = ctypes.sizeof(ctypes.c_int32 if "int32" in declaration
                                          else ctypes.c_double)
        positions = {parameter: i for i, (parameter, _) in enumerate(parameters)}
        self.factors: List[Union[int, Tuple[int, str]]] = [
            int(factor) if factor.isdigit() else (positions[factor], factor)
            for factor in self.rule.split(" x ")]

    def required(self, arguments: Sequence[object]) -> Optional[int]:
        """The elements needed; 0 when the call fails without touching the
        array (a count below 1), None when an argument is not an integer
        (ctypes refuses it)."""
        total = 1
        for factor in self.factors:
            if isinstance(factor, int):
                total *= factor
                continue
            value = arguments[factor[0]]
            if isinstance(value, bool) or not isinstance(value, (int, np.integer)) \
                    or not _INT32_MIN <= value <= _INT32_MAX:
                return None
            if value < 1:
                return 0
            total *= int(value)
        return total

    def available(self, value: object) -> Optional[int]:
        """The elements `value` holds; None for a null or a bare pointer."""
        if isinstance(value, np.ndarray):
            return int(value.size)
        if isinstance(value, (list, tuple, ctypes.Array)):
            return len(value)
        referenced = getattr(value, "_obj", None)      # ctypes.byref(...)
        if isinstance(referenced, (ctypes.Array, ctypes.c_double, ctypes.c_int32)):
            return ctypes.sizeof(referenced) // self.element_size
        return None

    def check(self, function: str, arguments: Sequence[object]) -> None:
        if self.index >= len(arguments):
            return                                     # ctypes reports the missing argument
        available = self.available(arguments[self.index])
        if available is None:
            return
        required = self.required(arguments)
        if required is not None and available < required:
            needed = self.rule if self.rule.isdigit() else f"{self.rule} = {required}"
            raise ValueError(f"{function}: {self.name} holds {available} values, but {needed} "
                             "are read or written; the call would run past its end")


class Export:
    """One exported function: callable like the C function.

    ``name``, ``parameters`` (list of (name, C type)) and ``argtypes`` describe
    it; ``available`` tells whether the loaded library has it (loading the
    library if needed). Array lengths are checked before every call.
    """

    def __init__(self, name: str, parameters: Parameters, summary: str):
        self.name = self.__name__ = name
        self.parameters = parameters
        self.argtypes = [_PARAMETER_TYPES[_parameter_type(kind)] for _, kind in parameters]
        self.restype = ctypes.c_int32
        signature = ", ".join(f"{kind} {parameter}" for parameter, kind in parameters)
        self.__doc__ = f"int32 {name}({signature})\n\n{summary}"
        self._lengths = [_Length(i, parameter, kind, parameters)
                         for i, (parameter, kind) in enumerate(parameters)
                         if _parameter_type(kind).endswith("*")]
        self._function: Optional[Callable[..., int]] = None

    def _resolve(self) -> Callable[..., int]:
        if self._function is None:
            self._function = _library.function(self.name, self.argtypes, self.restype)
        return self._function

    @property
    def available(self) -> bool:
        try:
            self._resolve()
        except MissingExportError:
            return False
        return True

    def __call__(self, *arguments: Any) -> int:
        for length in self._lengths:
            length.check(self.name, arguments)
        return self._resolve()(*arguments)

    def __repr__(self) -> str:
        return f"<Orvanta export {self.name}>"


_THRESHOLDS = [
    ("samplePeriod", "double"), ("windowDuration", "double"), ("stepDuration", "double"),
    ("maxTiltAngle", "double"), ("maxVariance", "double"), ("gravity", "double"),
    ("minScale", "double"), ("maxScale", "double"),
]
_ADAPTIVE_WINDOW = [
    ("kpMax", "double"), ("kpMin", "double"), ("innerHigh", "double"),
    ("outerHigh", "double"), ("innerLow", "double"), ("outerLow", "double"),
]
_RATE = [("gx", "double"), ("gy", "double"), ("gz", "double")]
_ACCELERATION = [("ax", "double"), ("ay", "double"), ("az", "double")]
_STILLNESS = [("maxVariance", "double"), ("minNorm", "double"), ("maxNorm", "double")]

# name, parameters in order, what it writes. Units: rad, rad/s, m/s^2, s.
_TABLE: List[Tuple[str, Parameters, str]] = [
    # Finiteness tests
    ("IsFiniteQuaternion", [("quaternion", "const double[4]"), ("outIsFinite", "int32*")],
     "Writes 1 when all four values are finite, else 0."),
    ("IsFiniteVector3", [("vector", "const double[3]"), ("outIsFinite", "int32*")],
     "Writes 1 when all three values are finite, else 0."),
    # Quaternion core
    ("IdentityQuaternion", [("outQuaternion", "double[4]")],
     "Writes the identity quaternion 1, 0, 0, 0."),
    ("NormalizeQuaternion", [("quaternion", "const double[4]"), ("outQuaternion", "double[4]")],
     "Writes the quaternion divided by its norm (identity when degenerate)."),
    ("ConjugateQuaternion", [("quaternion", "const double[4]"), ("outQuaternion", "double[4]")],
     "Writes w, -x, -y, -z."),
    ("GetQuaternionFromAxisAngle",
     [("axisX", "double"), ("axisY", "double"), ("axisZ", "double"), ("angle", "double"),
      ("outQuaternion", "double[4]")],
     "Writes the rotation by angle (rad) about the axis."),
    # Yaw, pitch, roll and vector rotation
    ("GetQuaternionFromYawPitchRoll",
     [("yaw", "double"), ("pitch", "double"), ("roll", "double"), ("outQuaternion", "double[4]")],
     "Writes the attitude of yaw, pitch, roll (rad) as w, x, y, z."),
    ("GetQuaternionSeriesFromYawPitchRollSeries",
     [("yawPitchRollSeries", "const double[3 x count]"), ("count", "int32"),
      ("outQuaternionSeries", "double[4 x count]")],
     "Yaw, pitch, roll per sample to quaternions w, x, y, z."),
    ("QuaternionRotateVector3",
     [("quaternion", "const double[4]"), ("vector", "const double[3]"), ("outVector", "double[3]")],
     "Writes the vector rotated by the quaternion."),
    ("QuaternionSeriesRotateVector3",
     [("quaternionSeries", "const double[4 x count]"), ("count", "int32"),
      ("vector", "const double[3]"), ("outVectorSeries", "double[3 x count]")],
     "Writes the one vector rotated by each quaternion."),
    ("GetGravityBody", [("quaternion", "const double[4]"), ("outGravity", "double[3]")],
     "Writes the world up axis seen in body coordinates (unit length)."),
    ("GetYawPitchRoll", [("quaternion", "const double[4]"), ("outYawPitchRoll", "double[3]")],
     "Writes yaw, pitch, roll (rad) of the quaternion."),
    ("GetYawPitchRollSeries",
     [("quaternionSeries", "const double[4 x count]"), ("count", "int32"),
      ("outYawPitchRollSeries", "double[3 x count]")],
     "Writes yaw, pitch, roll (rad) of each quaternion."),
    # Body and world reference frames
    ("GetBodyQuaternion",
     [("quaternion", "const double[4]"), ("referenceQuaternion", "const double[4]"),
      ("outQuaternion", "double[4]")],
     "Writes r* q, the attitude relative to the reference about its body axes."),
    ("GetBodyYawPitchRoll",
     [("quaternion", "const double[4]"), ("referenceQuaternion", "const double[4]"),
      ("outYawPitchRoll", "double[3]")],
     "Writes yaw, pitch, roll of the body form."),
    ("GetWorldQuaternion",
     [("quaternion", "const double[4]"), ("referenceQuaternion", "const double[4]"),
      ("outQuaternion", "double[4]")],
     "Writes q r*, the attitude relative to the reference about the world axes."),
    ("GetWorldYawPitchRoll",
     [("quaternion", "const double[4]"), ("referenceQuaternion", "const double[4]"),
      ("outYawPitchRoll", "double[3]")],
     "Writes yaw, pitch, roll of the world form."),
    ("GetBodyQuaternionSeries",
     [("quaternionSeries", "const double[4 x count]"), ("referenceQuaternion", "const double[4]"),
      ("count", "int32"), ("outQuaternionSeries", "double[4 x count]")],
     "The body form of each quaternion against the one reference."),
    ("GetBodyYawPitchRollSeries",
     [("quaternionSeries", "const double[4 x count]"), ("referenceQuaternion", "const double[4]"),
      ("count", "int32"), ("outYawPitchRollSeries", "double[3 x count]")],
     "The body form of each quaternion, as yaw, pitch, roll."),
    ("GetWorldQuaternionSeries",
     [("quaternionSeries", "const double[4 x count]"), ("referenceQuaternion", "const double[4]"),
      ("count", "int32"), ("outQuaternionSeries", "double[4 x count]")],
     "The world form of each quaternion against the one reference."),
    ("GetWorldYawPitchRollSeries",
     [("quaternionSeries", "const double[4 x count]"), ("referenceQuaternion", "const double[4]"),
      ("count", "int32"), ("outYawPitchRollSeries", "double[3 x count]")],
     "The world form of each quaternion, as yaw, pitch, roll."),
    # Gyroscope integration
    ("UpdateQuaternionByGyro",
     [("quaternion", "const double[4]"), *_RATE, ("dt", "double"), ("outQuaternion", "double[4]")],
     "One first-order gyroscope step of dt seconds."),
    ("UpdateQuaternionByGyroRK4",
     [("quaternion", "const double[4]"), *_RATE, ("dt", "double"), ("outQuaternion", "double[4]")],
     "One fourth-order Runge-Kutta gyroscope step of dt seconds."),
    ("UpdateQuaternionSeriesByGyro",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("count", "int32"), ("dt", "double"), ("outQuaternions", "double[4 x count]")],
     "First-order integration of a gyroscope series; the attitude after each sample."),
    ("UpdateQuaternionSeriesByGyroRK4",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("count", "int32"), ("dt", "double"), ("outQuaternions", "double[4 x count]")],
     "Runge-Kutta integration of a gyroscope series; the attitude after each sample."),
    ("UpdateYawPitchRollSeriesByGyro",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("count", "int32"), ("dt", "double"), ("outYawPitchRolls", "double[3 x count]")],
     "As UpdateQuaternionSeriesByGyro, as yaw, pitch, roll."),
    ("UpdateYawPitchRollSeriesByGyroRK4",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("count", "int32"), ("dt", "double"), ("outYawPitchRolls", "double[3 x count]")],
     "As UpdateQuaternionSeriesByGyroRK4, as yaw, pitch, roll."),
    # Mahony filter
    ("UpdateQuaternionByMahony",
     [("quaternion", "const double[4]"), *_RATE, *_ACCELERATION, ("dt", "double"),
      ("kp", "double"), ("gravity", "double"), ("outQuaternion", "double[4]")],
     "One fixed-gain Mahony step."),
    ("UpdateYawPitchRollByMahony",
     [("quaternion", "const double[4]"), *_RATE, *_ACCELERATION, ("dt", "double"),
      ("kp", "double"), ("gravity", "double"), ("outYawPitchRoll", "double[3]")],
     "One fixed-gain Mahony step, as yaw, pitch, roll."),
    ("UpdateQuaternionByMahonyAdaptive",
     [("quaternion", "const double[4]"), *_RATE, *_ACCELERATION, ("dt", "double"),
      *_ADAPTIVE_WINDOW, ("ki", "double"), ("gravity", "double"), ("outQuaternion", "double[4]")],
     "One adaptive-gain Mahony step."),
    ("UpdateYawPitchRollByMahonyAdaptive",
     [("quaternion", "const double[4]"), *_RATE, *_ACCELERATION, ("dt", "double"),
      *_ADAPTIVE_WINDOW, ("ki", "double"), ("gravity", "double"),
      ("outYawPitchRoll", "double[3]")],
     "One adaptive-gain Mahony step, as yaw, pitch, roll."),
    ("ComputeAdaptiveKp",
     [("accNorm", "double"), *_ADAPTIVE_WINDOW, ("gravity", "double"), ("outKp", "double[1]")],
     "Writes the adaptive proportional gain for an accelerometer norm."),
    ("UpdateQuaternionSeriesByMahony",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("accSamples", "const double[3 x count]"), ("count", "int32"), ("dt", "double"),
      ("kp", "double"), ("ki", "double"), ("gravity", "double"),
      ("outQuaternions", "double[4 x count]")],
     "Fixed-gain Mahony filter over a recording; the attitude after each sample."),
    ("UpdateYawPitchRollSeriesByMahony",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("accSamples", "const double[3 x count]"), ("count", "int32"), ("dt", "double"),
      ("kp", "double"), ("ki", "double"), ("gravity", "double"),
      ("outYawPitchRolls", "double[3 x count]")],
     "As UpdateQuaternionSeriesByMahony, as yaw, pitch, roll."),
    ("UpdateQuaternionSeriesByMahonyAdaptive",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("accSamples", "const double[3 x count]"), ("count", "int32"), ("dt", "double"),
      *_ADAPTIVE_WINDOW, ("ki", "double"), ("gravity", "double"),
      ("outQuaternions", "double[4 x count]")],
     "Adaptive-gain Mahony filter over a recording; the attitude after each sample."),
    ("UpdateYawPitchRollSeriesByMahonyAdaptive",
     [("initialQuaternion", "const double[4]"), ("gyroSamples", "const double[3 x count]"),
      ("accSamples", "const double[3 x count]"), ("count", "int32"), ("dt", "double"),
      *_ADAPTIVE_WINDOW, ("ki", "double"), ("gravity", "double"),
      ("outYawPitchRolls", "double[3 x count]")],
     "As UpdateQuaternionSeriesByMahonyAdaptive, as yaw, pitch, roll."),
    # Window statistics, stillness, initial attitude
    ("GetMeanVector3",
     [("samples", "const double[3 x count]"), ("count", "int32"), ("outMean", "double[3]")],
     "Writes the mean of the usable (finite) samples."),
    ("GetVarianceVector3",
     [("samples", "const double[3 x count]"), ("count", "int32"), ("outVariance", "double[3]")],
     "Writes the per-axis population variance of the usable samples."),
    ("GetMeanNorm",
     [("samples", "const double[3 x count]"), ("count", "int32"), ("outMeanNorm", "double[1]")],
     "Writes the mean Euclidean norm of the usable samples."),
    ("IsStableAccWindow",
     [("acc", "const double[3 x count]"), ("count", "int32"), *_STILLNESS,
      ("outIsStable", "int32*")],
     "Writes 1 when the accelerometer window is still, else 0."),
    ("GetInitialQuaternionFromAcc",
     [("acc", "const double[3 x count]"), ("count", "int32"), *_STILLNESS,
      ("outQuaternion", "double[4]")],
     "Writes the attitude (roll and pitch from gravity, yaw 0) of a still window."),
    # Six-position calibration and applying calibrations
    ("GetBiasCalibrationParameters",
     [("acc", "const double[3 x count]"), ("gyro", "const double[3 x count]"),
      ("count", "int32"), *_THRESHOLDS, ("outParameters", "double[9]")],
     "Six-position calibration; writes accelerometer bias, scale and gyroscope bias."),
    ("GetIMUCalibrationParameters",
     [("acc", "const double[3 x count]"), ("gyro", "const double[3 x count]"),
      ("count", "int32"), *_THRESHOLDS, ("outParameters", "double[12]")],
     "As GetBiasCalibrationParameters, followed by a gyroscope scale of 1, 1, 1."),
    ("GetBiasCalibrationParameters6",
     [("rows", "const double[6 x count]"), ("count", "int32"), *_THRESHOLDS,
      ("outParameters", "double[9]")],
     "As GetBiasCalibrationParameters, from six-column rows."),
    ("GetIMUCalibrationParameters6",
     [("rows", "const double[6 x count]"), ("count", "int32"), *_THRESHOLDS,
      ("outParameters", "double[12]")],
     "As GetIMUCalibrationParameters, from six-column rows."),
    ("ApplyCalibration",
     [("samples", "const double[3 x count]"), ("count", "int32"),
      ("calibration", "const double[6]"), ("outSamples", "double[3 x count]")],
     "Writes (sample - bias) x scale per axis."),
    ("ApplyIMUCalibration",
     [("samples", "const double[columns x count]"), ("count", "int32"), ("columns", "int32"),
      ("calibration", "const double[calibrationCount]"), ("calibrationCount", "int32"),
      ("outSamples", "double[columns x count]")],
     "Applies a 6-double record to 3-column samples or a 12-double record to 6-column rows."),
]

EXPORTS: Dict[str, Export] = {name: Export(name, parameters, summary)
                               for name, parameters, summary in _TABLE}

# Each export under its own name (spelled out for editors and type checkers).
IsFiniteQuaternion = EXPORTS["IsFiniteQuaternion"]
IsFiniteVector3 = EXPORTS["IsFiniteVector3"]
IdentityQuaternion = EXPORTS["IdentityQuaternion"]
NormalizeQuaternion = EXPORTS["NormalizeQuaternion"]
ConjugateQuaternion = EXPORTS["ConjugateQuaternion"]
GetQuaternionFromAxisAngle = EXPORTS["GetQuaternionFromAxisAngle"]
GetQuaternionFromYawPitchRoll = EXPORTS["GetQuaternionFromYawPitchRoll"]
GetQuaternionSeriesFromYawPitchRollSeries = EXPORTS["GetQuaternionSeriesFromYawPitchRollSeries"]
QuaternionRotateVector3 = EXPORTS["QuaternionRotateVector3"]
QuaternionSeriesRotateVector3 = EXPORTS["QuaternionSeriesRotateVector3"]
GetGravityBody = EXPORTS["GetGravityBody"]
GetYawPitchRoll = EXPORTS["GetYawPitchRoll"]
GetYawPitchRollSeries = EXPORTS["GetYawPitchRollSeries"]
GetBodyQuaternion = EXPORTS["GetBodyQuaternion"]
GetBodyYawPitchRoll = EXPORTS["GetBodyYawPitchRoll"]
GetWorldQuaternion = EXPORTS["GetWorldQuaternion"]
GetWorldYawPitchRoll = EXPORTS["GetWorldYawPitchRoll"]
GetBodyQuaternionSeries = EXPORTS["GetBodyQuaternionSeries"]
GetBodyYawPitchRollSeries = EXPORTS["GetBodyYawPitchRollSeries"]
GetWorldQuaternionSeries = EXPORTS["GetWorldQuaternionSeries"]
GetWorldYawPitchRollSeries = EXPORTS["GetWorldYawPitchRollSeries"]
UpdateQuaternionByGyro = EXPORTS["UpdateQuaternionByGyro"]
UpdateQuaternionByGyroRK4 = EXPORTS["UpdateQuaternionByGyroRK4"]
UpdateQuaternionSeriesByGyro = EXPORTS["UpdateQuaternionSeriesByGyro"]
UpdateQuaternionSeriesByGyroRK4 = EXPORTS["UpdateQuaternionSeriesByGyroRK4"]
UpdateYawPitchRollSeriesByGyro = EXPORTS["UpdateYawPitchRollSeriesByGyro"]
UpdateYawPitchRollSeriesByGyroRK4 = EXPORTS["UpdateYawPitchRollSeriesByGyroRK4"]
UpdateQuaternionByMahony = EXPORTS["UpdateQuaternionByMahony"]
UpdateYawPitchRollByMahony = EXPORTS["UpdateYawPitchRollByMahony"]
UpdateQuaternionByMahonyAdaptive = EXPORTS["UpdateQuaternionByMahonyAdaptive"]
UpdateYawPitchRollByMahonyAdaptive = EXPORTS["UpdateYawPitchRollByMahonyAdaptive"]
ComputeAdaptiveKp = EXPORTS["ComputeAdaptiveKp"]
UpdateQuaternionSeriesByMahony = EXPORTS["UpdateQuaternionSeriesByMahony"]
UpdateYawPitchRollSeriesByMahony = EXPORTS["UpdateYawPitchRollSeriesByMahony"]
UpdateQuaternionSeriesByMahonyAdaptive = EXPORTS["UpdateQuaternionSeriesByMahonyAdaptive"]
UpdateYawPitchRollSeriesByMahonyAdaptive = EXPORTS["UpdateYawPitchRollSeriesByMahonyAdaptive"]
GetMeanVector3 = EXPORTS["GetMeanVector3"]
GetVarianceVector3 = EXPORTS["GetVarianceVector3"]
GetMeanNorm = EXPORTS["GetMeanNorm"]
IsStableAccWindow = EXPORTS["IsStableAccWindow"]
GetInitialQuaternionFromAcc = EXPORTS["GetInitialQuaternionFromAcc"]
GetBiasCalibrationParameters = EXPORTS["GetBiasCalibrationParameters"]
GetIMUCalibrationParameters = EXPORTS["GetIMUCalibrationParameters"]
GetBiasCalibrationParameters6 = EXPORTS["GetBiasCalibrationParameters6"]
GetIMUCalibrationParameters6 = EXPORTS["GetIMUCalibrationParameters6"]
ApplyCalibration = EXPORTS["ApplyCalibration"]
ApplyIMUCalibration = EXPORTS["ApplyIMUCalibration"]

__all__ = list(EXPORTS)


def missing_exports() -> List[str]:
    """Names of the exports that the loaded library lacks (loads it if needed)."""
    return [name for name, export in EXPORTS.items() if not export.available]
