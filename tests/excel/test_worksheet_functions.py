"""The VBA module's worksheet functions evaluated from cells of a headless
LibreOffice Calc, their results compared with the C library's on the same
data. vba_in_calc.py lists how LibreOffice differs from Excel and what the
harness changes for it. Results must agree bit for bit: the cells hold the
same doubles and the same library computes them.

Run: python3 test_worksheet_functions.py (LIBORVANTA names libOrvanta.so,
ORVANTA_TEST_WORK a scratch folder, ORVANTA_BULK_ROWS the rows of the bulk
conversion, 1048576 by default).
"""
import ctypes
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import uno

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vba_in_calc import CalcSession  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LIBRARY = os.environ.get("LIBORVANTA", os.path.join(ROOT, "build", "native", "src", "libOrvanta.so"))
DATA = os.environ.get("ORVANTA_DATA", os.path.join(ROOT, "..", "shared", "data"))
BULK_ROWS = int(os.environ.get("ORVANTA_BULK_ROWS", "1048576"))
NAN = math.nan

# LibreOffice passes an argument left empty, as in F(a, , c), as 0 where Excel
# passes it as missing (the default): the formulas here spell defaults out.
# Excel's error values, as the module returns them (LibreOffice shows a
# returned error value as the text "Error <code>" instead of #VALUE!).
VALUE, NUM, NA, DIV0, NULL = 2015, 2036, 2042, 2007, 2000

session = None
work = None
lib = ctypes.CDLL(LIBRARY)


def setUpModule():
    global session, work
    work = os.environ.get("ORVANTA_TEST_WORK") or tempfile.mkdtemp(prefix="orvanta-calc-")
    os.makedirs(work, exist_ok=True)
    session = CalcSession(os.path.join(ROOT, "bindings", "vba", "Orvanta.bas"), work)
    install_library(os.path.join(work, "good"))


def tearDownModule():
    if session is not None:
        session.close()


def module_version():
    with open(os.path.join(ROOT, "bindings", "vba", "Orvanta.bas"), encoding="utf-8") as f:
        return re.search(r'OrvantaVersion As String = "([^"]+)"', f.read()).group(1)


def install_library(folder, contents=None, version=None):
    """folder/x86/Orvanta.dll: the library (LibreOffice takes the module's
    32-bit branch), with the file version that the bridge reports for it."""
    os.makedirs(os.path.join(folder, "x86"), exist_ok=True)
    target = os.path.join(folder, "x86", "Orvanta.dll")
    if contents is None:
        shutil.copyfile(LIBRARY, target)
    else:
        with open(target, "wb") as f:
            f.write(contents)
    with open(target + ".version", "w", encoding="utf-8") as f:
        f.write((version or module_version() + ".0") + "\n")
    return target


def use_library_folder(folder):
    """A fresh Excel session whose only library folder is folder."""
    session.basic("BridgeRestart")
    session.basic("OrvantaSetLibraryFolder", folder)


# ---- The C reference

def c_call(name, *args):
    """Calls export name: lists become double arrays, ints int32, floats
    doubles; ('out', n) an output of n doubles. Returns (result, outputs)."""
    c_args, outs = [], []
    for a in args:
        if isinstance(a, tuple) and a and a[0] == "out":
            buf = (ctypes.c_double * a[1])(*([7.5] * a[1]))
            outs.append(buf)
            c_args.append(buf)
        elif isinstance(a, tuple) and a and a[0] == "outint":
            buf = ctypes.c_int32(-1)
            outs.append(buf)
            c_args.append(ctypes.byref(buf))
        elif isinstance(a, list):
            c_args.append((ctypes.c_double * len(a))(*a))
        elif isinstance(a, int):
            c_args.append(ctypes.c_int32(a))
        else:
            c_args.append(ctypes.c_double(a))
    result = getattr(lib, name)(*c_args)
    return result, [list(o) if not isinstance(o, ctypes.c_int32) else o.value for o in outs]


def rows_of(flat, stride):
    return [flat[i:i + stride] for i in range(0, len(flat), stride)]


def flat(rows):
    return [NAN if v is None else float(v) for row in rows for v in row]


# ---- Test data: deterministic, no random state

def quaternion_rows(n):
    out = []
    for i in range(n):
        yaw, pitch, roll = 0.3 * i - 2.0, 0.7 * math.sin(i), 1.1 * math.cos(0.5 * i)
        _, (q,) = c_call("GetQuaternionFromYawPitchRoll", yaw, pitch, roll, ("out", 4))
        out.append(q)
    return out


def gyro_rows(n):
    return [[0.2 * math.sin(0.1 * i), -0.15 * math.cos(0.07 * i), 0.05 + 0.01 * i % 0.3] for i in range(n)]


def acc_rows(n):
    return [[0.3 * math.sin(0.05 * i), -0.2 + 0.1 * math.cos(0.3 * i), 9.7 + 0.2 * math.sin(0.11 * i)]
            for i in range(n)]


def six_position_recording(per_pose=150):
    """Still poses, each axis up and down, of an accelerometer with a known
    bias and scale, and a gyroscope with a bias; a little deterministic noise."""
    bias, scale, gyro_bias = [0.12, -0.08, 0.2], [1.02, 0.97, 1.01], [0.01, -0.02, 0.005]
    acc, gyro = [], []
    for axis in range(3):
        for sign in (1, -1):
            for k in range(per_pose):
                true = [0.0, 0.0, 0.0]
                true[axis] = sign * 9.80665
                noise = [0.004 * math.sin(0.9 * k + j) for j in range(3)]
                acc.append([true[j] / scale[j] + bias[j] + noise[j] for j in range(3)])
                gyro.append([gyro_bias[j] + 0.001 * math.cos(0.7 * k + j) for j in range(3)])
    return acc, gyro


def api_formula(formula):
    """The UNO API reads formulas with ';' between arguments, Excel writes ','."""
    return formula.replace(",", ";")


class Sheet:
    """Cells of the first sheet, written through the UNO API."""

    def __init__(self):
        self.sheet = session.document.Sheets.getByIndex(0)

    def clear(self):
        self.sheet.getCellRangeByName("A1:AZ3000").clearContents(1 | 2 | 4 | 16)

    def put(self, top_left, rows):
        """Writes rows (numbers, None for a blank cell, str for text or a
        formula starting with '=') from top_left."""
        cell = self.sheet.getCellRangeByName(top_left)
        r0, c0 = cell.getRangeAddress().StartRow, cell.getRangeAddress().StartColumn
        width = max(len(r) for r in rows)
        target = self.sheet.getCellRangeByPosition(c0, r0, c0 + width - 1, r0 + len(rows) - 1)
        target.setDataArray(tuple(tuple(0.0 if v is None else v for v in r) + (0.0,) * (width - len(r))
                                  for r in rows))
        for i, r in enumerate(rows):
            for j, v in enumerate(r):
                if not (v is None or isinstance(v, str)):
                    continue
                c = self.sheet.getCellByPosition(c0 + j, r0 + i)
                if v is None:
                    c.clearContents(1 | 2 | 4 | 16)
                elif isinstance(v, str) and v.startswith("="):
                    c.setFormula(v)
                elif isinstance(v, str):
                    c.setString(v)

    def evaluate(self, formula, rows, columns, at="AA1"):
        """Enters formula as an array formula over rows x columns cells from
        at; returns the numbers, or the error code the function returned."""
        cell = self.sheet.getCellRangeByName(at)
        r0, c0 = cell.getRangeAddress().StartRow, cell.getRangeAddress().StartColumn
        target = self.sheet.getCellRangeByPosition(c0, r0, c0 + columns - 1, r0 + rows - 1)
        target.setArrayFormula(api_formula(formula))
        session.document.calculateAll()
        first = self.sheet.getCellByPosition(c0, r0)
        text = first.getString()
        data = target.getDataArray()
        target.setArrayFormula("")
        if text.startswith("Error "):
            return int(text.split()[1])
        if first.getError():
            raise AssertionError("%s: LibreOffice error %d" % (formula, first.getError()))
        return [list(r) for r in data]

    def value(self, formula, at="AA1"):
        cell = self.sheet.getCellRangeByName(at)
        cell.setFormula(api_formula(formula))
        session.document.calculateAll()
        text_result = cell.getPropertyValue("FormulaResultType2") == 2  # FormulaResult.STRING
        result = cell.getString() if text_result else cell.getValue()
        if cell.getError():
            result = "LibreOffice error %d" % cell.getError()
        cell.setString("")
        return result


def gaps_at(rows, *indices):
    """rows with the rows at indices expected as #N/A (None)."""
    return [[None] * len(r) if i in indices else r for i, r in enumerate(rows)]


def integrate_around_gaps(start, gyro, dt):
    """The first-order series over the runs of usable rows, the attitude held
    over a gap (a row None), whose own row is None."""
    out, q, run = [], list(start), []
    end = object()
    for row in gyro + [end]:
        if row is not None and row is not end:
            run.append(row)
            continue
        if run:
            _, (series,) = c_call("UpdateQuaternionSeriesByGyro", q, flat(run), len(run), dt, ("out", 4 * len(run)))
            out += rows_of(series, 4)
            q = series[-4:]
            run = []
        if row is None:
            out.append([None] * 4)
    return out


def same(testcase, actual, expected, what):
    """Bit-for-bit agreement of two lists of rows (NaN equal to NaN, None
    an #N/A cell)."""
    if isinstance(actual, int):
        testcase.fail("%s returned Error %s: %s" % (what, actual, session.basic("OrvantaLastError")))
    testcase.assertEqual(len(actual), len(expected), what)
    for i, (a_row, e_row) in enumerate(zip(actual, expected)):
        for j, (a, e) in enumerate(zip(a_row, e_row)):
            if e is None or isinstance(a, str):
                if not (e is None and a == "Error %d" % NA):
                    testcase.fail("%s: row %d column %d is %r, expected %s" % (what, i + 1, j + 1, a,
                                                                               "#N/A" if e is None else e))
                continue
            if not (a == e or (math.isnan(a) and math.isnan(e))):
                testcase.fail("%s: row %d column %d is %r, the library gives %r" % (what, i + 1, j + 1, a, e))


class SheetTestCase(unittest.TestCase):
    """A sheet of its own over the good library, cleared before each test."""

    @classmethod
    def setUpClass(cls):
        use_library_folder(os.path.join(work, "good"))
        cls.cells = Sheet()

    def setUp(self):
        self.cells.clear()


class WorksheetFunctions(SheetTestCase):
    """Every family against the C library, on blocks with blanks and trailing
    blank rows."""

    def test_orientation(self):
        n = 12
        q = quaternion_rows(n)
        q[4][2] = None  # a blank cell: a missing value, as NaN in the library
        self.cells.put("A1", q)
        qf = flat(q)
        # A1:D20 reaches 8 blank rows past the data: they are left out.
        _, (angles,) = c_call("GetYawPitchRollSeries", qf, n, ("out", 3 * n))
        # The row with the blank shows #N/A, not the library's zero angles.
        same(self, self.cells.evaluate("=ORVANTAYAWPITCHROLL(A1:D20)", n, 3), gaps_at(rows_of(angles, 3), 4),
             "OrvantaYawPitchRoll")
        gravity = [c_call("GetGravityBody", qf[4 * i:4 * i + 4], ("out", 3))[1][0] for i in range(n)]
        same(self, self.cells.evaluate("=ORVANTAGRAVITYBODY(A1:D20)", n, 3), gaps_at(gravity, 4),
             "OrvantaGravityBody")
        angles[12:15] = [0.0, 0.0, 0.0]  # the cells below hold the fallback as numbers

        self.cells.put("F1", rows_of(angles, 3))
        _, (back,) = c_call("GetQuaternionSeriesFromYawPitchRollSeries", angles, n, ("out", 4 * n))
        same(self, self.cells.evaluate("=ORVANTAQUATERNION(F1:H30)", n, 4), rows_of(back, 4), "OrvantaQuaternion")

        # An array rather than a range: the result of another function.
        same(self, self.cells.evaluate("=ORVANTAYAWPITCHROLL(ORVANTAQUATERNION(F1:H30))", n, 3),
             rows_of(c_call("GetYawPitchRollSeries", back, n, ("out", 3 * n))[1][0], 3), "nested functions")

        self.cells.put("J1", [[0.3, -1.0, 2.0, 0.8]])
        _, (aa,) = c_call("GetQuaternionFromAxisAngle", 0.3, -1.0, 2.0, 0.8, ("out", 4))
        same(self, self.cells.evaluate("=ORVANTAAXISANGLE(J1:L1, M1)", 1, 4), [aa], "OrvantaAxisAngle")

        _, (rotated,) = c_call("QuaternionSeriesRotateVector3", qf, n, [0.3, -1.0, 2.0], ("out", 3 * n))
        same(self, self.cells.evaluate("=ORVANTAROTATEVECTOR(A1:D12, J1:L1)", n, 3), gaps_at(rows_of(rotated, 3), 4),
             "OrvantaRotateVector, one vector")
        vectors = gyro_rows(n)
        self.cells.put("O1", vectors)
        pairwise = [c_call("QuaternionRotateVector3", qf[4 * i:4 * i + 4], vectors[i], ("out", 3))[1][0]
                    for i in range(n)]
        same(self, self.cells.evaluate("=ORVANTAROTATEVECTOR(A1:D12, O1:Q12)", n, 3), gaps_at(pairwise, 4),
             "OrvantaRotateVector, row by row")

        reference = quaternion_rows(20)[17]
        self.cells.put("S1", [reference])
        for formula, export, stride in [
                ("=ORVANTABODYATTITUDE(A1:D12, S1:V1)", "GetBodyQuaternionSeries", 4),
                ("=ORVANTABODYATTITUDE(A1:D12, S1:V1, TRUE())", "GetBodyYawPitchRollSeries", 3),
                ("=ORVANTAWORLDATTITUDE(A1:D12, S1:V1)", "GetWorldQuaternionSeries", 4),
                ("=ORVANTAWORLDATTITUDE(A1:D12, S1:V1, 1)", "GetWorldYawPitchRollSeries", 3)]:
            _, (expected,) = c_call(export, qf, reference, n, ("out", stride * n))
            same(self, self.cells.evaluate(formula, n, stride), gaps_at(rows_of(expected, stride), 4), formula)

    def test_propagation(self):
        n = 40
        gyro, acc = gyro_rows(n), acc_rows(n)
        gyro[7][1] = None
        acc[30] = [None, None, None]
        start = [0.9, 0.1, -0.2, 0.3]
        self.cells.put("A1", gyro)
        self.cells.put("D1", acc)
        self.cells.put("G1", [start])
        g, a = flat(gyro), flat(acc)
        # Runge-Kutta holds the attitude over the missing gyro sample by
        # itself; the first-order export would restart from the identity, so
        # the module integrates the runs on either side. The row shows #N/A.
        for formula, export, stride in [
                ("=ORVANTAGYROSERIES(G1:J1, A1:C60, 0.01, TRUE())", "UpdateQuaternionSeriesByGyroRK4", 4),
                ("=ORVANTAGYROSERIES(G1:J1, A1:C60, 0.01, TRUE(), TRUE())",
                 "UpdateYawPitchRollSeriesByGyroRK4", 3)]:
            _, (expected,) = c_call(export, start, g, n, 0.01, ("out", stride * n))
            same(self, self.cells.evaluate(formula, n, stride), gaps_at(rows_of(expected, stride), 7), formula)
        held = integrate_around_gaps(start, [None if None in r else r for r in gyro], 0.01)
        same(self, self.cells.evaluate("=ORVANTAGYROSERIES(G1:J1, A1:C60, 0.01)", n, 4), held,
             "first-order series over a gap")
        angles = [[None] * 3 if q[0] is None else c_call("GetYawPitchRoll", q, ("out", 3))[1][0] for q in held]
        same(self, self.cells.evaluate("=ORVANTAGYROSERIES(G1:J1, A1:C60, 0.01, FALSE(), TRUE())", n, 3), angles,
             "first-order series over a gap, angles")

        _, (expected,) = c_call("UpdateQuaternionSeriesByMahony", start, g, a, n, 0.01, 2.0, 0.0, 9.80665,
                                ("out", 4 * n))
        # The gyro gap shows #N/A; the accelerometer gap (row 31) leaves the
        # filter on the gyroscope, a real estimate.
        same(self, self.cells.evaluate("=ORVANTAMAHONYSERIES(G1:J1, A1:C60, D1:F60, 0.01)", n, 4),
             gaps_at(rows_of(expected, 4), 7), "OrvantaMahonySeries, defaults")
        _, (expected,) = c_call("UpdateYawPitchRollSeriesByMahony", start, g, a, n, 0.01, 1.5, 0.1, 9.80665,
                                ("out", 3 * n))
        same(self, self.cells.evaluate("=ORVANTAMAHONYSERIES(G1:J1, A1:C60, D1:F60, 0.01, 1.5, 0.1, TRUE())",
                                       n, 3), gaps_at(rows_of(expected, 3), 7), "OrvantaMahonySeries, angles")
        g0 = 9.80665
        adaptive = (2.0, 0.05, 1.05 * g0, 1.5 * g0, 0.95 * g0, 0.5 * g0)
        _, (expected,) = c_call("UpdateQuaternionSeriesByMahonyAdaptive", start, g, a, n, 0.01, *adaptive, 0.0,
                                g0, ("out", 4 * n))
        same(self, self.cells.evaluate("=ORVANTAMAHONYADAPTIVESERIES(G1:J1, A1:C60, D1:F60, 0.01)", n, 4),
             gaps_at(rows_of(expected, 4), 7), "OrvantaMahonyAdaptiveSeries, defaults")
        # Data in g: gravity 1 scales the default norm window with it.
        _, (expected,) = c_call("UpdateYawPitchRollSeriesByMahonyAdaptive", start, g, a, n, 0.01, 3.0, 0.1,
                                1.05, 1.5, 0.95, 0.5, 0.02, 1.0, ("out", 3 * n))
        same(self, self.cells.evaluate(
            "=ORVANTAMAHONYADAPTIVESERIES(G1:J1, A1:C60, D1:F60, 0.01, 3, 0.1, 0.02, TRUE(), 1)", n, 3),
            gaps_at(rows_of(expected, 3), 7), "OrvantaMahonyAdaptiveSeries, gravity 1")

        # Single steps for fill-down formulas.
        _, (expected,) = c_call("UpdateQuaternionByGyro", start, *gyro[0], 0.01, ("out", 4))
        same(self, self.cells.evaluate("=ORVANTAGYROSTEP(G1:J1, A1:C1, 0.01)", 1, 4), [expected], "OrvantaGyroStep")
        _, (expected,) = c_call("UpdateQuaternionByGyroRK4", start, *gyro[0], 0.01, ("out", 4))
        same(self, self.cells.evaluate("=ORVANTAGYROSTEP(G1:J1, A1:C1, 0.01, TRUE())", 1, 4), [expected],
             "OrvantaGyroStep, RK4")
        _, (expected,) = c_call("UpdateQuaternionByMahony", start, *gyro[1], *acc[1], 0.01, 2.0, g0, ("out", 4))
        same(self, self.cells.evaluate("=ORVANTAMAHONYSTEP(G1:J1, A2:C2, D2:F2, 0.01)", 1, 4), [expected],
             "OrvantaMahonyStep")
        _, (expected,) = c_call("UpdateYawPitchRollByMahony", start, *gyro[1], *acc[1], 0.01, 0.5, g0, ("out", 3))
        same(self, self.cells.evaluate("=ORVANTAMAHONYSTEP(G1:J1, A2:C2, D2:F2, 0.01, 0.5, TRUE())", 1, 3),
             [expected], "OrvantaMahonyStep, angles")
        _, (expected,) = c_call("UpdateQuaternionByMahonyAdaptive", start, *gyro[1], *acc[1], 0.01, *adaptive,
                                0.3, g0, ("out", 4))
        same(self, self.cells.evaluate("=ORVANTAMAHONYADAPTIVESTEP(G1:J1, A2:C2, D2:F2, 0.01, 2, 0.05, 0.3)", 1, 4),
             [expected], "OrvantaMahonyAdaptiveStep")
        _, (expected,) = c_call("UpdateYawPitchRollByMahonyAdaptive", start, *gyro[1], *acc[1], 0.01, *adaptive,
                                0.0, g0, ("out", 3))
        same(self, self.cells.evaluate("=ORVANTAMAHONYADAPTIVESTEP(G1:J1, A2:C2, D2:F2, 0.01, 2, 0.05, 0, TRUE())",
                                       1, 3), [expected], "OrvantaMahonyAdaptiveStep, angles")

        norms = [[9.0], [9.8], [12.0], [3.0], [None]]
        self.cells.put("L1", norms)
        expected = [c_call("ComputeAdaptiveKp", NAN if v[0] is None else v[0], 2.0, 0.05, *adaptive[2:], g0,
                           ("out", 1))[1][0] for v in norms[:4]]
        same(self, self.cells.evaluate("=ORVANTAADAPTIVEGAIN(L1:L5)", 4, 1), expected, "OrvantaAdaptiveGain")

    def test_statistics(self):
        acc = acc_rows(30)
        acc[3][0] = None
        self.cells.put("A2", acc)
        a = flat(acc)
        for formula, export in [("=ORVANTAMEAN(A2:C40)", "GetMeanVector3"),
                                ("=ORVANTAVARIANCE(A2:C40)", "GetVarianceVector3")]:
            _, (expected,) = c_call(export, a, 30, ("out", 3))
            same(self, self.cells.evaluate(formula, 1, 3), [expected], formula)
        _, (expected,) = c_call("GetMeanNorm", a, 30, ("out", 1))
        same(self, self.cells.evaluate("=ORVANTAMEANNORM(A2:C40)", 1, 1), [expected], "OrvantaMeanNorm")

        ok, (expected,) = c_call("GetInitialQuaternionFromAcc", a, 30, 0.1, 9.0, 10.5, ("out", 4))
        self.assertEqual(ok, 1)
        same(self, self.cells.evaluate("=ORVANTAINITIALQUATERNION(A2:C40, 0.1, 9, 10.5)", 1, 4), [expected],
             "OrvantaInitialQuaternion")
        self.assertEqual(self.cells.value("=IF(ORVANTAISSTILL(A2:C40, 0.1, 9, 10.5), 1, 0)"), 1.0)
        self.assertEqual(self.cells.value("=IF(ORVANTAISSTILL(A2:C40, 0.001, 9, 10.5), 1, 0)"), 0.0)
        # The library answers 0 for a window that is not still: #NUM!.
        ok, _ = c_call("GetInitialQuaternionFromAcc", a, 30, 0.001, 9.0, 10.5, ("out", 4))
        self.assertEqual(ok, 0)
        self.assertEqual(self.cells.evaluate("=ORVANTAINITIALQUATERNION(A2:C40, 0.001, 9, 10.5)", 1, 4), NUM)
        self.assertIn("not still", session.basic("OrvantaLastError"))

    def test_whole_column_reference(self):
        acc = acc_rows(25)
        acc[10][2] = None
        self.cells.put("A1", [["ax", "ay", "az"]] + acc)  # headings, then the data
        _, (expected,) = c_call("GetMeanVector3", flat(acc), 25, ("out", 3))
        same(self, self.cells.evaluate("=ORVANTAMEAN(A:C)", 1, 3), [expected], "OrvantaMean(A:C)")
        self.cells.put("B20", [["n/a"]])  # text among the data is refused, headings are not
        self.assertEqual(self.cells.evaluate("=ORVANTAMEAN(A:C)", 1, 3), VALUE)
        self.assertIn("cell B20 holds text, \"n/a\"", session.basic("OrvantaLastError"))

    def test_calibration(self):
        acc, gyro = six_position_recording()
        n = len(acc)
        self.cells.put("A1", [a + g for a, g in zip(acc, gyro)])
        settings = (0.01, 1.0, 0.1, 0.2, 0.01)
        for formula, export, size in [
                ("=ORVANTACALIBRATESIXPOSITION(A1:F1000, 0.01, 1, 0.1, 0.2, 0.01)", "GetIMUCalibrationParameters6", 12),
                ("=ORVANTACALIBRATESIXPOSITION(A1:F1000, 0.01, 1, 0.1, 0.2, 0.01, 9.80665, 0.8, 1.2, TRUE())",
                 "GetBiasCalibrationParameters6", 9)]:
            ok, (expected,) = c_call(export, flat([a + g for a, g in zip(acc, gyro)]), n, *settings, 9.80665,
                                     0.8, 1.2, ("out", size))
            self.assertEqual(ok, 1, export)
            same(self, self.cells.evaluate(formula, 1, size), [expected], formula)
        for formula, export, size in [
                ("=ORVANTACALIBRATE(A1:C1000, D1:F1000, 0.01, 1, 0.1, 0.2, 0.01)", "GetIMUCalibrationParameters", 12),
                ("=ORVANTACALIBRATE(A1:C1000, D1:F1000, 0.01, 1, 0.1, 0.2, 0.01, 9.80665, 0.8, 1.2, TRUE())",
                 "GetBiasCalibrationParameters", 9)]:
            ok, (expected,) = c_call(export, flat(acc), flat(gyro), n, *settings, 9.80665, 0.8, 1.2, ("out", size))
            self.assertEqual(ok, 1, export)
            same(self, self.cells.evaluate(formula, 1, size), [expected], formula)
        # Scale bounds that the fit leaves: the library answers 0, #NUM!.
        ok, _ = c_call("GetIMUCalibrationParameters", flat(acc), flat(gyro), n, *settings, 9.80665, 0.99, 1.0,
                       ("out", 12))
        self.assertEqual(ok, 0)
        self.assertEqual(self.cells.evaluate(
            "=ORVANTACALIBRATE(A1:C1000, D1:F1000, 0.01, 1, 0.1, 0.2, 0.01, 9.80665, 0.99, 1)", 1, 12), NUM)

        _, (record,) = c_call("GetIMUCalibrationParameters", flat(acc), flat(gyro), n, *settings, 9.80665, 0.8,
                              1.2, ("out", 12))
        self.cells.put("H1", [record])
        sample_rows = [a + g for a, g in zip(acc[:20], gyro[:20])]
        sample_rows[5][4] = None
        self.cells.put("A1", sample_rows)
        s6 = flat(sample_rows)
        _, (expected,) = c_call("ApplyIMUCalibration", s6, 20, 6, record, 12, ("out", 120))
        expected = rows_of(expected, 6)
        expected[5][3:] = [None] * 3  # the gyroscope half of the row with the blank, not (0, 0, 0)
        same(self, self.cells.evaluate("=ORVANTAAPPLYCALIBRATION(A1:F20, H1:S1)", 20, 6), expected,
             "OrvantaApplyCalibration, 6 columns")
        s3 = flat([r[:3] for r in sample_rows])
        _, (expected,) = c_call("ApplyCalibration", s3, 20, record[:6], ("out", 60))
        same(self, self.cells.evaluate("=ORVANTAAPPLYCALIBRATION(A1:C20, H1:S1)", 20, 3), rows_of(expected, 3),
             "OrvantaApplyCalibration, 3 columns with the IMU record")


class Failures(SheetTestCase):
    """Each kind of failure gives its error value and a message."""

    def setUp(self):
        super().setUp()
        self.cells.put("A1", acc_rows(10))
        self.cells.put("G1", [[1.0, 0.0, 0.0, 0.0]])

    def test_bad_cells_and_shapes(self):
        self.cells.put("B4", [["abc"]])
        self.cells.put("C7", [["=1/0"]])
        self.cells.put("A9", [["=NA()"]])
        cases = [  # formula, error value, words of the message
            ("=ORVANTAMEAN(A1:C5)", VALUE, "OrvantaMean: samples: cell B4 holds text"),
            ("=ORVANTAMEAN(A5:C8)", DIV0, "OrvantaMean: samples: cell C7 holds an error value"),
            ("=ORVANTAMEAN(A8:C10)", NA, "cell A9 holds an error value"),
            ("=ORVANTAMEAN(A1:D3)", VALUE, "samples: 4 columns, expected 3"),
            ("=ORVANTAMEAN(K1:M9)", VALUE, "samples: no number in the cells"),
            ("=ORVANTAGYROSERIES(G1:I1, A1:C3, 0.01)", VALUE, "initialQuaternion: 3 cells, expected 4"),
            ("=ORVANTAGYROSERIES(G1:J1, A1:C3, \"x\")", VALUE, "dt: \"x\" is not a number"),
            ("=ORVANTAMAHONYSERIES(G1:J1, A1:C3, A1:C2, 0.01)", VALUE,
             "acc: sheet rows 1 to 2, but gyro has samples in sheet rows 1 to 3"),
            ("=ORVANTAAPPLYCALIBRATION(A1:C3, G1:J1)", VALUE, "calibration: 4 values, expected 6, 9 or 12"),
            # The library answers 0 for dt = 0: #NUM!.
            ("=ORVANTAGYROSERIES(G1:J1, A1:C3, 0)", NUM, "dt must be a finite number greater than 0"),
        ]
        for formula, error, message in cases:
            with self.subTest(formula=formula):
                self.assertEqual(self.cells.evaluate(formula, 1, 3), error)
                self.assertIn(message, session.basic("OrvantaLastError"))
        ok, _ = c_call("UpdateQuaternionSeriesByGyro", [1.0, 0, 0, 0], flat(acc_rows(3)), 3, 0.0, ("out", 12))
        self.assertEqual(ok, 0)

    def test_missing_rows_of_one_block_are_blank_samples(self):
        # acc's last two rows are blank: it keeps them as missing samples to pair with gyro.
        self.cells.put("D1", gyro_rows(10))
        self.cells.sheet.getCellRangeByName("A9:C10").clearContents(1 | 4 | 16)
        g, a = flat(gyro_rows(10)), flat(acc_rows(8)) + [NAN] * 6
        _, (expected,) = c_call("UpdateQuaternionSeriesByMahony", [1.0, 0, 0, 0], g, a, 10, 0.01, 2.0, 0.0,
                                9.80665, ("out", 40))
        same(self, self.cells.evaluate("=ORVANTAMAHONYSERIES(G1:J1, D1:F10, A1:C10, 0.01)", 10, 4),
             rows_of(expected, 4), "paired blocks")


class PairedAndMissingSamples(SheetTestCase):
    """Rows paired by sheet row, gaps kept as gaps, units scaled in the module."""

    def test_whole_columns_with_a_blank_first_row_and_a_total_below(self):
        n = 40
        gyro, acc = gyro_rows(n), acc_rows(n)
        acc[0] = [None, None, None]  # the first accelerometer row blank
        self.cells.put("A1", [["t", "gx", "gy", "gz", "ax", "ay", "az"]])
        self.cells.put("A2", [[0.01 * i] + g + a for i, (g, a) in enumerate(zip(gyro, acc))])
        self.cells.put("K2", [[1.0, 0.0, 0.0, 0.0]])
        _, (expected,) = c_call("UpdateQuaternionSeriesByMahony", [1.0, 0, 0, 0], flat(gyro), flat(acc), n, 0.01,
                                2.0, 0.0, 9.80665, ("out", 4 * n))
        formula = "=ORVANTAMAHONYSERIES(K2:N2, B:D, E:G, 0.01)"
        same(self, self.cells.evaluate(formula, n, 4), rows_of(expected, 4), "without a cell below")
        self.cells.put("A%d" % (n + 2), [["=SUM(A2:A%d)" % (n + 1)]])  # a total under the time column
        same(self, self.cells.evaluate(formula, n, 4), rows_of(expected, 4), "with a total below")
        # Blocks over different rows are refused, naming the sheet rows.
        self.assertEqual(self.cells.evaluate("=ORVANTAMAHONYSERIES(K2:N2, B2:D41, E3:G42, 0.01)", 1, 4), VALUE)
        self.assertIn("acc: sheet rows 3 to 42, but gyro has samples in sheet rows 2 to 41",
                      session.basic("OrvantaLastError"))
        # A heading row is left out, the blank row under it stays a sample.
        same(self, self.cells.evaluate("=ORVANTAMAHONYSERIES(K2:N2, B2:D41, E1:G41, 0.01)", n, 4),
             rows_of(expected, 4), "acc with its heading")
        # A heading beside the other block's first sample is refused, not skipped.
        self.cells.put("B1", [[0.0, 0.0, 0.0]])
        self.assertEqual(self.cells.evaluate("=ORVANTAMAHONYSERIES(K2:N2, B1:D41, E1:G41, 0.01)", 1, 4), VALUE)
        self.assertIn("acc: cell E1 holds text, \"ax\"", session.basic("OrvantaLastError"))

    def test_empty_text_and_unit_scale(self):
        degrees = [[10.0 * math.sin(i), -5.0 + i, 2.5 * i] for i in range(10)]
        self.cells.put("A1", degrees)
        self.cells.put("B4", [['=IF(1>2;1;"")']])  # a formula's empty text: a missing sample
        rows = [list(r) for r in degrees]
        rows[3][1] = None
        scaled = [NAN if v is None else v * (math.pi / 180) for r in rows for v in r]
        for formula, export in [("=ORVANTAMEAN(A1:C10, PI()/180)", "GetMeanVector3"),
                                ("=ORVANTAVARIANCE(A1:C10, PI()/180)", "GetVarianceVector3")]:
            _, (expected,) = c_call(export, scaled, 10, ("out", 3))
            same(self, self.cells.evaluate(formula, 1, 3), [expected], formula)
        self.cells.put("E1", [[1.0, 0.0, 0.0, 0.0]])
        _, (expected,) = c_call("UpdateQuaternionSeriesByGyroRK4", [1.0, 0, 0, 0], scaled, 10, 0.01, ("out", 40))
        same(self, self.cells.evaluate("=ORVANTAGYROSERIES(E1:H1, A1:C10, 0.01, TRUE(), FALSE(), PI()/180)", 10, 4),
             gaps_at(rows_of(expected, 4), 3), "OrvantaGyroSeries in degrees per second")
        self.assertEqual(self.cells.evaluate("=ORVANTAMEAN(A1:C10, 0)", 1, 3), VALUE)
        self.assertIn("scale: 0, expected a factor greater than 0", session.basic("OrvantaLastError"))


# Every worksheet function that reads samples, with the block to spoil: its
# argument's name and the cell, in the second sample row of the block, where
# a fault goes. Layout of HostileSheets: gyro A2:C21, acc D2:F21 (headings in
# row 1), quaternions H2:K21, yaw/pitch/roll M2:O21, norms Q2:Q21, the start
# attitude S1:V1, a 12-value calibration record AK1:AV1 (the formulas go
# in AA1).
SAMPLE_READERS = [
    ("=ORVANTAYAWPITCHROLL(H2:K21)", "quaternions", "J3"),
    ("=ORVANTAQUATERNION(M2:O21)", "yawPitchRolls", "N3"),
    ("=ORVANTAAXISANGLE(A3:C3, 0.5)", "axis", "B3"),
    ("=ORVANTAROTATEVECTOR(H2:K21, A2:C21)", "vectors", "B3"),
    ("=ORVANTAGRAVITYBODY(H2:K21)", "quaternions", "I3"),
    ("=ORVANTABODYATTITUDE(H2:K21, S1:V1)", "quaternions", "K3"),
    ("=ORVANTAWORLDATTITUDE(H2:K21, S1:V1, TRUE())", "quaternions", "H3"),
    ("=ORVANTAGYROSTEP(S1:V1, A3:C3, 0.01)", "gyro", "C3"),
    ("=ORVANTAGYROSERIES(S1:V1, A2:C21, 0.01)", "gyro", "A3"),
    ("=ORVANTAMAHONYSTEP(S1:V1, A3:C3, D3:F3, 0.01)", "acc", "E3"),
    ("=ORVANTAMAHONYADAPTIVESTEP(S1:V1, A3:C3, D3:F3, 0.01)", "gyro", "B3"),
    ("=ORVANTAADAPTIVEGAIN(Q2:Q21)", "accNorms", "Q3"),
    ("=ORVANTAMAHONYSERIES(S1:V1, A2:C21, D2:F21, 0.01)", "acc", "F3"),
    ("=ORVANTAMAHONYADAPTIVESERIES(S1:V1, A2:C21, D2:F21, 0.01)", "gyro", "C3"),
    ("=ORVANTAMEAN(D2:F21)", "samples", "D3"),
    ("=ORVANTAVARIANCE(D2:F21)", "samples", "E3"),
    ("=ORVANTAMEANNORM(D2:F21)", "samples", "F3"),
    ("=ORVANTAISSTILL(D2:F21, 0.1, 9, 10.5)", "acc", "D3"),
    ("=ORVANTAINITIALQUATERNION(D2:F21, 0.1, 9, 10.5)", "acc", "E3"),
    ("=ORVANTACALIBRATESIXPOSITION(A2:F21, 0.01, 0.05, 0.05, 0.2, 0.01)", "rows", "E3"),
    ("=ORVANTACALIBRATE(D2:F21, A2:C21, 0.01, 0.05, 0.05, 0.2, 0.01)", "gyro", "A3"),
    ("=ORVANTAAPPLYCALIBRATION(D2:F21, AK1:AV1)", "samples", "F3"),
]


class HostileSheets(unittest.TestCase):
    """What a new user's slips and a hostile workbook hand the functions: each
    gets an error value whose message names the cell, row or parameter."""

    @classmethod
    def setUpClass(cls):
        use_library_folder(os.path.join(work, "good"))
        cls.cells = Sheet()
        cls.formats = session.document.NumberFormats
        cls.locale = uno.createUnoStruct("com.sun.star.lang.Locale")

    def setUp(self):
        self.plain_cells()
        n = 20
        angles = [[0.1 * i - 1.0, 0.3 * math.sin(i), 0.2 * math.cos(i)] for i in range(n)]
        self.cells.put("A1", [["gx", "gy", "gz", "ax", "ay", "az"]])
        self.cells.put("A2", [g + a for g, a in zip(gyro_rows(n), acc_rows(n))])
        self.cells.put("H2", quaternion_rows(n))
        self.cells.put("M2", angles)
        self.cells.put("Q2", [[9.0 + 0.1 * i] for i in range(n)])
        self.cells.put("S1", [[1.0, 0.0, 0.0, 0.0]])
        self.cells.put("AK1", [[0.1, -0.1, 0.05, 1.01, 0.99, 1.0, 0.01, 0.02, -0.01, 1.0, 1.0, 1.0]])

    def tearDown(self):
        self.plain_cells()  # the other tests' sheet: no formats, merges or hidden rows

    def plain_cells(self):
        self.cells.clear()
        whole = self.cells.sheet.getCellRangeByName("A1:AV30")
        whole.NumberFormat = self.formats.getStandardFormat(1, self.locale)  # NUMBER
        whole.Rows.IsVisible = True
        self.cells.sheet.getCellRangeByName("A6:A7").merge(False)  # the merge of test_merged_and_hidden_rows

    def refused(self, formula, error, *words):
        result = self.cells.evaluate(formula, 1, 1)
        message = session.basic("OrvantaLastError")
        self.assertEqual(result, error, "%s gave %r; last error %r" % (formula, result, message))
        for w in words:
            self.assertIn(w, message, formula)

    def test_spoiled_sample_cells(self):
        def text(cell):
            self.cells.put(cell, [["0,5"]])  # a decimal comma: text to Excel

        def error_value(cell):
            self.cells.put(cell, [["=1/0"]])

        def date_column(cell):
            # The time column formatted as dates, taken into the block.
            column = re.match(r"[A-Z]+", cell).group(0)
            self.cells.sheet.getCellRangeByName("%s1:%s30" % (column, column)).NumberFormat = \
                self.formats.getStandardFormat(2, self.locale)  # DATE
        faults = [(text, VALUE, "holds text, \"0,5\""), (error_value, DIV0, "holds an error value"),
                  (date_column, VALUE, "is formatted as a date or a time")]
        for formula, argument, cell in SAMPLE_READERS:
            for spoil, error, words in faults:
                with self.subTest(formula=formula, fault=spoil.__name__):
                    self.setUp()
                    spoil(cell)
                    self.refused(formula, error, "%s: cell %s" % (argument, cell) if spoil is not date_column
                                 else "%s: cell" % argument, words)

    def test_parameters_and_shapes(self):
        cases = [  # formula, error value, words of the message
            ("=ORVANTAMAHONYADAPTIVESERIES(S1:V1, A2:C21, D2:F21, 0.01, 2, 0.05, 0, FALSE(), 0)", VALUE,
             "gravity: 0, expected the magnitude of gravity"),
            ("=ORVANTAMAHONYADAPTIVESTEP(S1:V1, A2:C2, D2:F2, 0.01, 2, 0.05, 0, FALSE(), \"g\")", VALUE,
             "gravity: \"g\" is not a number"),
            ("=ORVANTAADAPTIVEGAIN(Q2:Q21, 2, 0.05, -9.8)", VALUE, "gravity: -9.8"),
            ("=ORVANTACALIBRATE(D2:F21, A2:C21, 0.01, 0.05, 0.05, 0.2, 0.01, 0)", VALUE, "gravity: 0"),
            ("=ORVANTACALIBRATESIXPOSITION(A2:F21, 0.01, 0.05, 0.05, 0.2, 0.01, \"1 g\")", VALUE,
             "gravity: \"1 g\" is not a number"),
            ("=ORVANTACALIBRATE(D2:F21, A2:C21, -0.01, 0.05, 0.05, 0.2, 0.01)", VALUE, "samplePeriod: -0.01"),
            ("=ORVANTACALIBRATE(D2:F21, A2:C21, 0.01, 0.05, 0, 0.2, 0.01)", VALUE, "stepDuration: 0"),
            ("=ORVANTACALIBRATE(D2:F21, A2:C21, 0.01, 0.05, 0.05, 0.2, -1)", VALUE, "maxVariance: -1"),
            ("=ORVANTACALIBRATE(D2:F21, A2:C21, 0.01, 0.05, 0.05, 0.2, 0.01, 9.8, 1.2, 0.8)", VALUE,
             "maxScale: 0.8, below minScale 1.2"),
            ("=ORVANTAISSTILL(D2:F21, -0.1, 9, 10.5)", VALUE, "maxVariance: -0.1, expected a variance"),
            ("=ORVANTAINITIALQUATERNION(D2:F21, 0.1, 10.5, 9)", VALUE, "maxNorm: 9, below minNorm 10.5"),
            # A negative time step: the library refuses it.
            ("=ORVANTAGYROSTEP(S1:V1, A2:C2, -0.01)", NUM, "dt must be a finite number greater than 0"),
            ("=ORVANTAGYROSERIES(S1:V1, A2:C21, -0.01)", NUM, "dt must be"),
            ("=ORVANTAMAHONYSTEP(S1:V1, A2:C2, D2:F2, -0.01)", NUM, "dt must be"),
            ("=ORVANTAMAHONYADAPTIVESERIES(S1:V1, A2:C21, D2:F21, -0.01)", NUM, "dt must be"),
            ("=ORVANTAGYROSERIES(S1:V1, A2:C21, \"10 ms\")", VALUE, "dt: \"10 ms\" is not a number"),
            # A step's two readings from different rows (a fill-down with one reference absolute).
            ("=ORVANTAMAHONYSTEP(S1:V1, A3:C3, D2:F2, 0.01)", VALUE, "acc: sheet row 2, but gyro is in sheet row 3"),
            ("=ORVANTAMAHONYADAPTIVESTEP(S1:V1, A3:C3, D4:F4, 0.01)", VALUE, "acc: sheet row 4"),
            # One-row blocks beside a longer one; whole columns where one row of cells is meant.
            ("=ORVANTAMAHONYSERIES(S1:V1, A2:C2, D2:F21, 0.01)", VALUE,
             "gyro: sheet rows 2 to 2, but acc has samples in sheet rows 2 to 21"),
            ("=ORVANTAGYROSERIES(S:V, A2:C21, 0.01)", VALUE, "initialQuaternion: a whole column, expected 4 cells"),
            # The whole sheet is its used range, refused as too wide; a range of
            # billions of cells is refused before it is read.
            ("=ORVANTAMAHONYSERIES(S1:V1, A:C, 1:1048576, 0.01)", VALUE,
             "acc: 48 columns, more than the 12 of any Orvanta argument"),
            ("=ORVANTAMEAN(A2:XFD1048576)", VALUE, "samples: 16384 columns, more than the 12"),
        ]
        for formula, error, words in cases:
            with self.subTest(formula=formula):
                self.refused(formula, error, words)

    def test_merged_and_hidden_rows(self):
        # A merged cell keeps its value in its first cell: the others are
        # blank, missing samples. A hidden row is still a sample: rows are
        # paired by sheet row, and hiding one does not remove an instant.
        n = 20
        gyro, acc = gyro_rows(n), acc_rows(n)
        self.cells.sheet.getCellRangeByName("A6:A7").merge(True)  # sheet rows 6 and 7: samples 4 and 5
        # Excel empties the cells a merge covers; LibreOffice keeps them hidden.
        self.cells.sheet.getCellRangeByName("A7").clearContents(1 | 4 | 16)
        self.cells.sheet.getCellRangeByName("A10:F10").Rows.IsVisible = False
        gyro[5][0] = None
        start = [1.0, 0.0, 0.0, 0.0]
        _, (expected,) = c_call("UpdateQuaternionSeriesByMahony", start, flat(gyro), flat(acc), n, 0.01, 2.0, 0.0,
                                9.80665, ("out", 4 * n))
        same(self, self.cells.evaluate("=ORVANTAMAHONYSERIES(S1:V1, A2:C21, D2:F21, 0.01)", n, 4),
             gaps_at(rows_of(expected, 4), 5), "a merged and a hidden row")
        self.assertEqual(self.cells.value("=ORVANTALASTERROR()"), "")


def recording(name, columns):
    path = os.path.join(DATA, name)
    if not os.path.exists(path):
        raise unittest.SkipTest("%s is absent (the shared recordings sit beside the project)" % path)
    with open(path, encoding="utf-8") as f:
        next(f)
        return [[float(row.split(",")[c]) for c in columns] for row in f]


class SwappedSensors(SheetTestCase):
    """The swap check on real recordings and the simulator's: never refused in
    the right order, refused when the blocks are exchanged."""

    def setUp(self):
        super().setUp()
        self.gs, self.as_ = "1", "1"

    def check(self, what, gyro, acc, series, calibration=None, swapped_error=VALUE):
        """gyro in A, acc in D; formulas with {g} and {a} for the blocks, {gs}
        and {as} for their scales. Swapped, the blocks change places with
        their scales."""
        n = len(gyro)
        self.cells.put("A1", [g + a for g, a in zip(gyro, acc)])
        self.cells.put("H1", [[1.0, 0.0, 0.0, 0.0]])
        g, a = "A1:C%d" % n, "D1:F%d" % n
        for formula in [series] + ([calibration] if calibration else []):
            with self.subTest(recording=what, formula=formula):
                result = self.cells.evaluate(formula.format(g=g, a=a, gs=self.gs, **{"as": self.as_}), 1, 1)
                self.assertIsInstance(result, list, "%s refused: %s" % (what, session.basic("OrvantaLastError")))
        with self.subTest(recording=what, swapped=True):
            formula = series.format(g=a, a=g, gs=self.as_, **{"as": self.gs})
            self.assertEqual(self.cells.evaluate(formula, 1, 1), swapped_error)
            if swapped_error == VALUE:
                self.assertIn("gyro and acc look swapped", session.basic("OrvantaLastError"))
        self.cells.sheet.getCellRangeByPosition(0, 0, 5, n - 1).clearContents(1 | 4 | 16)

    def test_motion_in_si_units(self):
        rows = recording("motion-slow-rotation-groundtruth.csv", range(1, 7))
        self.check("slow rotation", [r[:3] for r in rows], [r[3:] for r in rows],
                   "=ORVANTAMAHONYSERIES(H1:K1, {g}, {a}, 0.0035)",
                   "=ORVANTAMAHONYADAPTIVESERIES(H1:K1, {g}, {a}, 0.0035)")

    def test_motion_in_degrees_and_g(self):
        rows = recording("motion-mixed-nogroundtruth.csv", range(1, 7))
        self.gs, self.as_ = "PI()/180", "9.80665"
        self.check("mixed motion", [r[:3] for r in rows], [r[3:] for r in rows],
                   "=ORVANTAMAHONYSERIES(H1:K1, {g}, {a}, 0.01, 2, 0, FALSE(), {gs}, {as})")

    def test_raw_counts_calibration(self):
        rows = recording("calib-sixpose-rawcounts.csv", range(1, 7))
        centred = [[v - 32768 for v in r] for r in rows]
        # In counts the gyroscope's mean norm is 0.54 times what the scale
        # bounds allow the accelerometer, too far to call the blocks swapped;
        # swapped, they give no calibration.
        self.check("six-position counts", [r[3:] for r in centred], [r[:3] for r in centred],
                   "=ORVANTACALIBRATE({a}, {g}, 0.01, 1, 0.5, 0.3, 50, 9.80665, 0.002, 0.003)", swapped_error=NUM)

    def test_simulator(self):
        demo = os.environ.get("ORVANTA_DEMO", os.path.join(ROOT, "build", "native", "examples", "demo",
                                                           "orvanta-demo"))
        if not os.path.exists(demo):
            self.skipTest("%s is not built" % demo)
        path = os.path.join(work, "simulated.csv")
        subprocess.run([demo, "--write-example", path], check=True, stdout=subprocess.DEVNULL)
        with open(path, encoding="utf-8") as f:
            next(f)
            rows = [[float(v) for v in line.split(",")[1:7]] for line in f]
        self.check("simulator", [r[3:] for r in rows], [r[:3] for r in rows],
                   "=ORVANTAMAHONYSERIES(H1:K1, {g}, {a}, 0.01)",
                   "=ORVANTACALIBRATE({a}, {g}, 0.01, 1, 0.1, 0.2, 0.01)")

    def test_verdict_margins(self):
        # Mean norms (gyro, acc) against the norm gravity gives the accelerometer.
        cases = [((0.45, 9.89), (9.80665, 9.80665), ""), ((9.89, 0.45), (9.80665, 9.80665), "look swapped"),
                 ((7.3, 4.8), (9.80665, 9.80665), ""),  # acc far, gyro just below near
                 ((1753.7, 3976.5), (3268.9, 4903.3), "")]
        for norms, expected_norms, words in cases:
            with self.subTest(norms=norms):
                verdict = decision("SwapVerdict", norms, expected_norms)
                if words:
                    self.assertIn(words, verdict)
                else:
                    self.assertEqual(verdict, "")


class CellMessages(unittest.TestCase):
    """The last error kept per calling cell; a success clears its own."""

    @classmethod
    def setUpClass(cls):
        use_library_folder(os.path.join(work, "good"))
        cls.cells = Sheet()
        cls.sheet_name = cls.cells.sheet.Name

    def tearDown(self):
        session.bridge("set_caller", "", "")

    def test_messages_per_cell(self):
        self.cells.clear()
        self.cells.put("A1", acc_rows(5))
        session.bridge("set_caller", self.sheet_name, "AA1:AC1")
        self.assertEqual(self.cells.evaluate("=ORVANTAMEAN(A1:D3)", 1, 3, at="AA1"), VALUE)
        session.bridge("set_caller", self.sheet_name, "AE1")
        self.assertIsInstance(self.cells.value("=ORVANTAMEANNORM(A1:C5)", at="AE1"), float)
        session.bridge("set_caller", "", "")
        self.assertIn("OrvantaMean: samples: 4 columns, expected 3", self.cells.value("=ORVANTALASTERROR(AA1)", at="AG1"))
        self.assertEqual(self.cells.value("=ORVANTALASTERROR(AE1)", at="AG1"), "")
        self.assertIn("!AA1: OrvantaMean: samples: 4 columns", session.basic("OrvantaLastError"))
        # Its own success clears a cell's message, and the module-wide one it set.
        session.bridge("set_caller", self.sheet_name, "AA1:AC1")
        self.assertIsInstance(self.cells.evaluate("=ORVANTAMEAN(A1:C3)", 1, 3, at="AA1"), list)
        session.bridge("set_caller", "", "")
        self.assertEqual(self.cells.value("=ORVANTALASTERROR(AA1)", at="AG1"), "")
        self.assertEqual(session.basic("OrvantaLastError"), "")

    def test_register_functions_outside_excel(self):
        # MacroOptions is not there (as when Excel refuses it in PERSONAL.XLSB):
        # the macro says so instead of stopping with a VBA error.
        session.basic("OrvantaRegisterFunctions")
        notes = session.bridge("notes")
        self.assertTrue(notes and "Insert Function shows no descriptions" in notes[-1], notes)


SET_BY_MACRO = "the folder set by OrvantaSetLibraryFolder"
BY_VARIABLE = "the environment variable ORVANTA_DLL_FOLDER"
MODULE_FOLDER = "the folder of the workbook holding the Orvanta module"


def search_plan(stored, environment, module_folder, roots=(), network_drives=""):
    """The module's search decisions: [(source, folder, file, refusal), ...]."""
    flat_plan = session.basic("BridgeSearchPlan", stored, environment, module_folder, tuple(roots), network_drives)
    return [tuple(flat_plan[i:i + 4]) for i in range(0, len(flat_plan), 4)]


def decision(name, a, b=""):
    return session.basic("BridgeDecision", name, a, b)


class LibrarySearch(unittest.TestCase):
    """Which folders the module searches, which it refuses and why, which
    DLL it accepts, and that a failed search is not repeated on every call."""

    @classmethod
    def setUpClass(cls):
        cls.cells = Sheet()
        cls.sheet_name = cls.cells.sheet.Name

    def tearDown(self):
        session.bridge("setenv", "ORVANTA_DLL_FOLDER", "")
        session.bridge("set_caller", "", "")
        use_library_folder(os.path.join(work, "good"))

    def info(self):
        return self.cells.value("=ORVANTAINFO()")

    def test_search_plan(self):
        # The three sources only, in order: the calling workbook's folder is no
        # input at all. A network folder is refused unless it was set by hand.
        local = [(SET_BY_MACRO, "/opt/imu", "/opt/imu/x86/Orvanta.dll", ""),
                 (BY_VARIABLE, "/srv/dll", "/srv/dll/x86/Orvanta.dll", ""),
                 (MODULE_FOLDER, "/home/me/book", "/home/me/book/x86/Orvanta.dll", "")]
        self.assertEqual(search_plan("/opt/imu", "/srv/dll", "/home/me/book"), local)
        self.assertEqual(search_plan("", "", ""), [])
        cases = [  # stored, environment, module folder, (source, refusal words) of each entry
            ("/opt/imu", "/opt/imu/", "", [(SET_BY_MACRO, ""), (BY_VARIABLE, "the same folder as " + SET_BY_MACRO)]),
            ("", "dlls", "", [(BY_VARIABLE, "dlls is not a full path")]),
            ("", "", r"\\server\share\IMU",
             [(MODULE_FOLDER, r'a network folder, from which the module loads a DLL only when told to: '
                              r'OrvantaSetLibraryFolder "\\server\share\IMU" allows it')]),
            ("", "", r"\\files@SSL\DavWWWRoot\imu", [(MODULE_FOLDER, "is a network folder")]),
            ("", "", "//server/share/IMU", [(MODULE_FOLDER, "is a network folder")]),
            (r"\\server\share\IMU", r"\\nas\dll", "", [(SET_BY_MACRO, ""), (BY_VARIABLE, "")]),
            ("", "", "https://contoso.sharepoint.com/sites/Lab/Shared Documents",
             [(MODULE_FOLDER, "a web address, https://contoso.sharepoint.com/sites/Lab/Shared Documents")]),
        ]
        for stored, environment, module_folder, expected in cases:
            with self.subTest(stored=stored, environment=environment, module_folder=module_folder):
                plan = search_plan(stored, environment, module_folder)
                self.assertEqual([entry[0] for entry in plan], [source for source, _ in expected])
                for entry, (_, refusal) in zip(plan, expected):
                    if refusal:
                        self.assertIn(refusal, entry[3])
                    else:
                        self.assertEqual(entry[3], "")

    def test_network_drives(self):
        # A folder on a mapped drive, or on a SUBST of a network folder, is a
        # network folder; the same path on a local drive is not.
        for folder, network_drives, network in [
                (r"\\?\UNC\server\share", "", True), (r"\\?\D:\IMU", "", False), (r"D:\IMU", "", False),
                (r"Z:\IMU", "Z", True), (r"z:/IMU", "YZ", True), (r"\\?\Z:\IMU", "Z", True), (r"D:\IMU", "Z", False)]:
            with self.subTest(folder=folder, network_drives=network_drives):
                self.assertEqual(decision("IsNetworkFolder", folder, network_drives), network)
        plan = search_plan(r"Z:\Lab", "", r"Z:\IMU", (), "Z")
        self.assertEqual(plan[0][3], "")  # set by hand: allowed
        self.assertIn(r'Z:\IMU is a network folder, from which the module loads a DLL only when told to: '
                      r'OrvantaSetLibraryFolder "Z:\IMU" allows it', plan[1][3])
        # GetDriveTypeW and QueryDosDeviceW of a drive: which reach a network.
        for drive_type, target, network in [
                (4, r"\Device\LanmanRedirector\;Z:000000000001e2b3\server\share", True),
                (4, "", True),
                (3, r"\??\UNC\server\share\IMU", True),  # SUBST of a network folder
                (3, r"\Device\Mup\server\share", True),
                (3, r"\Device\WebDavRedirector\files@SSL\DavWWWRoot", True),
                (3, r"\Device\HarddiskVolume3", False),
                (3, r"\??\C:\Users\me\IMU", False),  # SUBST of a local folder
                (2, r"\Device\HarddiskVolume7", False)]:  # a USB stick
            with self.subTest(drive_type=drive_type, target=target):
                self.assertEqual(decision("IsNetworkDrive", drive_type, target), network)
        # A SUBST drive is followed to the drive it stands on; the OneDrive
        # sync folders' drives count too.
        drives = {"C": (3, r"\Device\HarddiskVolume3"), "Z": (4, r"\Device\LanmanRedirector\;Z:0\nas\lab"),
                  "S": (3, r"\??\Z:\IMU"), "T": (3, r"\??\C:\IMU"), "U": (3, r"\??\S:\deeper")}
        try:
            for letter, (drive_type, target) in drives.items():
                session.bridge("set_drive", letter, drive_type, target)
            for folder, roots, letters in [(r"S:\book", (), "S"), (r"T:\book", (), ""), (r"U:\book", (), "U"),
                                           (r"C:\book", (), ""), ("/home/me/book", (), ""),
                                           (r"C:\book", (("OneDrive", r"Z:\OneDrive"),), "Z")]:
                with self.subTest(folder=folder, roots=roots):
                    self.assertEqual(decision("NetworkDriveLetters", folder, roots), letters)
        finally:
            session.bridge("clear_drives")

    def test_onedrive_addresses(self):
        roots = (("OneDriveCommercial", "/home/me/OneDrive - Contoso"), ("OneDriveConsumer", "/home/me/OneDrive"))
        cases = [
            ("https://d.docs.live.net/4f2a9c/Documents/IMU%20data", roots, "/home/me/OneDrive/Documents/IMU data"),
            ("https://contoso-my.sharepoint.com/personal/me_contoso_com/Documents/Lab", roots,
             "/home/me/OneDrive - Contoso/Lab"),
            ("https://contoso-my.sharepoint.com/personal/me_contoso_com/Documents", roots, "/home/me/OneDrive - Contoso"),
            # Without its sync folder, or for a SharePoint site, there is no local folder.
            ("https://d.docs.live.net/4f2a9c/Documents", roots[:1], ""),
            ("https://contoso.sharepoint.com/sites/Lab/Shared Documents", roots, ""),
        ]
        for address, available, expected in cases:
            with self.subTest(address=address):
                self.assertEqual(decision("OneDriveLocalFolder", address, available), expected)
        plan = search_plan("", "", "https://d.docs.live.net/4f2a9c/Documents/IMU", roots)
        self.assertEqual(plan[0][1:], ("/home/me/OneDrive/Documents/IMU", "/home/me/OneDrive/Documents/IMU/x86/Orvanta.dll", ""))
        self.assertIn("synced to /home/me/OneDrive/Documents/IMU", plan[0][0])

    def test_decisions_on_the_file(self):
        version = module_version()
        self.assertEqual(decision("VersionRefusal", version + ".0"), "")
        self.assertEqual(decision("VersionRefusal", version), "")
        self.assertIn("is version 0.9.0.0, this module is " + version, decision("VersionRefusal", "0.9.0.0"))
        self.assertIn("is version %s0.0" % version, decision("VersionRefusal", version + "0.0"))
        self.assertIn("has no version", decision("VersionRefusal", ""))
        self.assertEqual(decision("HeldLibraryRefusal", "/opt/IMU/x86/Orvanta.dll", "/opt/imu/x86/Orvanta.dll"), "")
        self.assertIn("Excel already holds another Orvanta.dll, /tmp/x86/Orvanta.dll",
                      decision("HeldLibraryRefusal", "/tmp/x86/Orvanta.dll", "/opt/imu/x86/Orvanta.dll"))
        for code, words in [(1260, "Windows error 1260, system message 1260 (blocked by a company policy"),
                            (193, "(not a DLL for 32-bit Office"), (126, "a DLL that it needs is missing"),
                            (1455, "Windows error 1455, system message 1455")]:
            with self.subTest(code=code):
                self.assertIn(words, decision("LoadErrorText", code, "system message %d\r\n" % code))
        # Timer counts seconds since midnight: a failure at 23:59:58 is 4 s old at 00:00:02.
        self.assertFalse(decision("RetryDue", 86398.0, 2.0))
        self.assertTrue(decision("RetryDue", 86398.0, 3.5))
        self.assertFalse(decision("RetryDue", 100.0, 104.0))

    def test_no_library_is_told_apart_and_not_searched_on_every_call(self):
        self.cells.clear()
        self.cells.put("A1", acc_rows(5))
        empty = os.path.join(work, "empty")
        os.makedirs(empty, exist_ok=True)
        use_library_folder(empty)
        # A formula of one cell shows a text, a block #NULL!: neither is the #N/A of a gap.
        session.bridge("set_caller", self.sheet_name, "AA1")
        self.assertEqual(self.cells.value("=ORVANTAMEANNORM(A1:C5)"), "no Orvanta.dll loaded: see =OrvantaInfo()")
        session.bridge("set_caller", self.sheet_name, "AA1:AC1")
        self.assertEqual(self.cells.evaluate("=ORVANTAMEAN(A1:C5)", 1, 3), NULL)
        expected_file = os.path.join(empty, "x86", "Orvanta.dll")
        self.assertIn("no 32-bit Orvanta.dll could be loaded: " + SET_BY_MACRO + ": " + expected_file +
                      " not found", session.basic("OrvantaLastError"))
        # Copied into place, the DLL is found after the pause, or at once by =OrvantaInfo().
        install_library(empty)
        probes = session.bridge("probes")
        self.assertEqual(self.cells.evaluate("=ORVANTAMEAN(A1:C5)", 1, 3), NULL)
        self.assertEqual(session.bridge("probes"), probes, "a failed search was repeated at once")
        session.bridge("advance_clock", 6.0)
        _, (expected,) = c_call("GetMeanVector3", flat(acc_rows(5)), 5, ("out", 3))
        same(self, self.cells.evaluate("=ORVANTAMEAN(A1:C5)", 1, 3), [expected], "after the pause")
        self.assertIn("library " + expected_file, self.info())
        self.assertIn("Orvanta module %s in 32-bit Office" % module_version(), self.info())
        use_library_folder(os.path.join(work, "none"))
        self.info()
        use_library_folder(empty)
        self.assertIn("library " + expected_file, self.info())
        shutil.rmtree(empty)

    def test_which_file_is_accepted(self):
        bad = os.path.join(work, "bad")
        install_library(bad, b"MZ not a library")
        stale = os.path.join(work, "stale")
        install_library(stale, version="0.9.0.0")
        good = os.path.join(work, "good")
        use_library_folder("")
        session.bridge("setenv", "ORVANTA_DLL_FOLDER", bad)
        self.assertIn(BY_VARIABLE + ": " + os.path.join(bad, "x86", "Orvanta.dll") +
                      " did not load, Windows error 193, system message 193 (not a DLL for 32-bit Office", self.info())
        # A DLL of another release is refused and named; the next folder serves.
        use_library_folder(stale)
        session.bridge("setenv", "ORVANTA_DLL_FOLDER", good)
        text = self.info()
        self.assertIn(SET_BY_MACRO + ": " + os.path.join(stale, "x86", "Orvanta.dll") + " is version 0.9.0.0", text)
        self.assertIn("library " + os.path.join(good, "x86", "Orvanta.dll"), text)
        # An Orvanta.dll that Excel already holds serves only if it is the file the module would load.
        use_library_folder(good)
        session.bridge("hold", os.path.join(stale, "x86", "Orvanta.dll"))
        self.assertIn("Excel already holds another Orvanta.dll, " + os.path.join(stale, "x86", "Orvanta.dll"),
                      self.info())
        use_library_folder(good)
        session.bridge("hold", os.path.join(good, "x86", "Orvanta.dll"))
        self.assertIn("library " + os.path.join(good, "x86", "Orvanta.dll"), self.info())

    def test_workbook_folder(self):
        # Saved, the workbook holding the module has a folder; its x86 folder is
        # searched after the setting and the environment variable.
        book = os.path.join(work, "book")
        os.makedirs(book, exist_ok=True)
        session.document.storeAsURL(uno.systemPathToFileUrl(os.path.join(book, "recordings.ods")), ())
        library = install_library(book)
        use_library_folder("")
        try:
            self.assertIn("library " + library, self.info())
        finally:
            os.remove(library)
        use_library_folder("")
        self.assertIn(MODULE_FOLDER + ": " + library + " not found", self.info())


class BulkConversion(unittest.TestCase):
    """1,048,576 rows x 6 columns through the module's Range <-> Double
    conversion; the times are printed, not asserted."""

    def test_full_sheet_of_rows(self):
        cells = Sheet()
        cells.clear()
        sheet = cells.sheet
        rows = BULK_ROWS
        block = tuple((i * 1e-3, -i * 1e-3, 9.8, 0.01, 0.02, 0.03) for i in range(rows))
        target = sheet.getCellRangeByPosition(0, 0, 5, rows - 1)
        target.setDataArray(block)
        start = time.monotonic()
        report = cells.value("=BRIDGECONVERSIONTIMES(A1:F%d)" % rows, at="H1")
        total = time.monotonic() - start
        n, stride, fetch, to_doubles, to_cells = report.split()
        self.assertEqual((int(n), int(stride)), (rows, 6))
        print("\nbulk conversion of %d x 6 cells in LibreOffice: range read (Value, standing in for Value2) "
              "%.2f s, cells to Double array %.2f s, Double array to result cells %.2f s; formula %.1f s"
              % (rows, float(fetch), float(to_doubles), float(to_cells), total), file=sys.stderr)
        target.clearContents(1 | 4 | 16)


if __name__ == "__main__":
    unittest.main(verbosity=2)
