"""The one-to-one layer: declarations against the C header, the library's
export list, and the argument conversions of the raw calls."""

import ctypes
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import orvanta
from orvanta import exports
from orvanta.errors import MissingExportError

from conftest import HEADER

_C_TYPES = {"double": "double", "int32_t": "int32", "const double*": "const double*",
            "double*": "double*", "int32_t*": "int32*"}


def header_declarations():
    if not os.path.exists(HEADER):
        pytest.skip(f"public header not found at {os.path.abspath(HEADER)}")
    with open(HEADER) as stream:
        text = stream.read()
    pattern = re.compile(r"ORVANTA_API\s+int32_t\s+ORVANTA_CALL\s+(\w+)\s*\(([^)]*)\)\s*;")
    declarations = {}
    for name, parameter_text in pattern.findall(text):
        parameters = []
        for parameter in parameter_text.split(","):
            match = re.fullmatch(r"\s*(.*?)\s*(\w+)\s*", " ".join(parameter.split()))
            c_type = match.group(1).replace(" *", "*")
            parameters.append((match.group(2), _C_TYPES[c_type]))
        declarations[name] = parameters
    return declarations


def test_declarations_match_the_header():
    declared = {name: [(parameter, exports._parameter_type(kind)) for parameter, kind in
                       export.parameters] for name, export in exports.EXPORTS.items()}
    header = header_declarations()
    assert header, "no declarations found in the header"
    for name, parameters in header.items():
        assert name in declared, f"{name} is in the header but not declared in Python"
        assert declared[name] == parameters, name


def test_library_exports_all_47():
    assert len(exports.EXPORTS) == 47
    assert orvanta.missing_exports() == []


def test_raw_calls_accept_numpy_ctypes_lists_and_null():
    quaternion = np.array([1.0, np.nan, 0.0, 0.0])
    flag = ctypes.c_int32(7)
    assert orvanta.IsFiniteQuaternion(quaternion, ctypes.byref(flag)) == 1
    assert flag.value == 0
    flags = np.full(1, 7, dtype=np.int32)
    assert orvanta.IsFiniteVector3([0.0, -0.0, 5e-324], flags) == 1
    assert flags[0] == 1
    out = (ctypes.c_double * 4)()
    assert orvanta.IdentityQuaternion(out) == 1
    assert list(out) == [1.0, 0.0, 0.0, 0.0]
    assert orvanta.IdentityQuaternion(None) == 0
    assert orvanta.IsFiniteQuaternion(None, ctypes.byref(flag)) == 0


@pytest.mark.parametrize("argument", [
    np.zeros(4, dtype=np.float32),            # other dtype: bytes would be misread
    np.zeros((4, 2))[:, 0],                   # not contiguous
    np.zeros(4, dtype=np.float64)[::-1],      # negative stride
    np.broadcast_to(np.float64(1.0), (2 ** 31,)),   # a huge view: refused, never copied
    (ctypes.c_int32 * 4)(),                   # ctypes array of another type
    "1, 0, 0, 0",
])
def test_raw_calls_refuse_arrays_they_would_misread(argument):
    with pytest.raises(ctypes.ArgumentError):
        orvanta.NormalizeQuaternion(argument, np.zeros(4))


def test_raw_calls_refuse_read_only_outputs_and_wrapping_counts():
    read_only = np.zeros(4)
    read_only.flags.writeable = False
    with pytest.raises(ctypes.ArgumentError):
        orvanta.IdentityQuaternion(read_only)
    with pytest.raises(ctypes.ArgumentError):   # would wrap around to count 1
        orvanta.GetYawPitchRollSeries(np.zeros(4), 2 ** 32 + 1, np.zeros(3))
    with pytest.raises(ctypes.ArgumentError):
        orvanta.GetYawPitchRollSeries(np.zeros(4), 1.0, np.zeros(3))


def test_count_zero_fails_and_leaves_the_output_untouched():
    out = np.full(3, 42.0)
    assert orvanta.GetYawPitchRollSeries(np.array([1.0, 0, 0, 0]), 0, out) == 0
    assert orvanta.GetYawPitchRollSeries(np.array([1.0, 0, 0, 0]), -5, out) == 0
    assert list(out) == [42.0] * 3


def test_a_missing_export_fails_only_when_called():
    absent = exports.Export("NoSuchOrvantaExport", [("outQuaternion", "double[4]")], "")
    assert not absent.available
    with pytest.raises(MissingExportError, match="NoSuchOrvantaExport"):
        absent(np.zeros(4))
    assert orvanta.IdentityQuaternion(np.zeros(4)) == 1


@pytest.mark.parametrize("call, message", [
    (lambda: orvanta.GetYawPitchRollSeries(np.zeros(4 * 1000), 1000, np.zeros(3)),
     r"GetYawPitchRollSeries: outYawPitchRollSeries holds 3 values, but 3 x count = 3000"),
    (lambda: orvanta.GetYawPitchRollSeries([1.0, 0.0, 0.0, 0.0], 2, np.zeros(6)),
     r"quaternionSeries holds 4 values, but 4 x count = 8"),
    (lambda: orvanta.QuaternionRotateVector3(np.zeros(4), np.zeros(2), np.zeros(3)),
     r"vector holds 2 values, but 3 are read or written"),
    (lambda: orvanta.ApplyIMUCalibration(np.zeros(6), 2, 6, np.zeros(12), 12, np.zeros(12)),
     r"samples holds 6 values, but columns x count = 12"),
    (lambda: orvanta.ApplyIMUCalibration(np.zeros(12), 2, 6, np.zeros(6), 12, np.zeros(12)),
     r"calibration holds 6 values, but calibrationCount = 12"),
    (lambda: orvanta.GetMeanNorm((ctypes.c_double * 6)(), 3, np.zeros(1)),
     r"samples holds 6 values, but 3 x count = 9"),
    (lambda: orvanta.IsStableAccWindow(np.zeros(6), 2, 1.0, 1.0, 2.0, np.zeros(0, np.int32)),
     r"outIsStable holds 0 values, but 1 are read"),
])
def test_arrays_shorter_than_the_count_are_refused_before_the_call(monkeypatch, call, message):
    called = []
    for export in exports.EXPORTS.values():
        monkeypatch.setattr(export, "_function", lambda *arguments: called.append(arguments))
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        call()
    assert called == []


def test_lengths_that_fit_pass_and_unknown_lengths_are_the_callers():
    out = np.full(7, 5.0)                 # longer than needed: the tail is not touched
    assert orvanta.GetYawPitchRollSeries(np.array([1.0, 0, 0, 0] * 2), 2, out) == 1
    assert list(out[6:]) == [5.0]
    flag = ctypes.c_int32(7)              # byref of one int32 holds one value
    assert orvanta.IsFiniteVector3([1.0, 2.0, 3.0], ctypes.byref(flag)) == 1 and flag.value == 1
    kp = ctypes.c_double()
    assert orvanta.ComputeAdaptiveKp(9.8, 2, 0.05, 10.3, 14.7, 9.3, 4.9, 9.8, ctypes.byref(kp)) == 1
    # A bare pointer has no length to check, as in C; count 0 fails without reading.
    pointer = ctypes.cast((ctypes.c_double * 4)(1.0), ctypes.POINTER(ctypes.c_double))
    assert orvanta.GetYawPitchRollSeries(pointer, 1, np.zeros(3)) == 1
    assert orvanta.GetYawPitchRollSeries(np.zeros(0), 0, np.zeros(0)) == 0


def test_a_count_beyond_the_arrays_does_not_crash_the_interpreter():
    # In a child process, so that a regression (a segmentation fault) fails
    # this test instead of ending the run.
    script = ("import numpy as np, orvanta\n"
              "try:\n"
              "    orvanta.GetYawPitchRollSeries(np.zeros(4), 1000, np.zeros(3))\n"
              "except ValueError as error:\n"
              "    print('refused:', error)\n")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=120, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert result.returncode == 0, f"exit {result.returncode}: {result.stderr}"
    assert result.stdout.startswith("refused: GetYawPitchRollSeries: quaternionSeries holds 4")
