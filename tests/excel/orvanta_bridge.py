# The Windows side of the VBA module, as LibreOffice Calc runs it on Linux.
#
# LibreOffice executes the module's VBA but cannot call a Declare'd DLL
# function, read Value2, make a NaN with LSet or keep a registry setting. The
# test harness replaces the module's platform procedures with Basic ones that
# call the functions below through LibreOffice's Python script provider; the
# exports themselves run in the real libOrvanta.so through ctypes. Signatures
# come from the module's own Declares (a JSON file the harness writes and
# names in ORVANTA_BRIDGE_SIGNATURES).
import ctypes
import json
import math
import os
import time
from array import array

_state = {"library": None, "path": "", "setting": "", "signatures": None, "clock": 0.0, "caller": ("", ""),
          "notes": [], "probes": 0, "drives": {}}

# LibreOffice's formula error codes and the Excel CVErr codes they stand for.
_EXCEL_ERRORS = {521: 2000, 532: 2007, 519: 2015, 524: 2023, 525: 2029, 503: 2036, 32767: 2042}
_ERROR_FORMULA_RESULT = 4  # com.sun.star.sheet.FormulaResult.ERROR


def _signatures():
    if _state["signatures"] is None:
        with open(os.environ["ORVANTA_BRIDGE_SIGNATURES"], encoding="utf-8") as f:
            _state["signatures"] = json.load(f)
    return _state["signatures"]


def load(path):
    """LoadLibraryExW: 0, or the Windows error code the failure would give."""
    _state["probes"] += 1
    if not os.path.isfile(path):
        return 126
    try:
        library = ctypes.CDLL(path)
    except OSError:
        return 193  # ERROR_BAD_EXE_FORMAT: not a library for this process
    _state["library"], _state["path"] = library, path
    return 0


def loaded():
    return _state["path"]


def forget():
    """Test hook: as if Excel had been restarted (no DLL in the process)."""
    _state["library"], _state["path"] = None, ""
    _state["caller"], _state["notes"] = ("", ""), []
    return 0


def hold(path):
    """Test hook: as if Excel already held the Orvanta.dll at path."""
    return load(path)


def path_kind(path):
    """GetFileAttributesW: 0 nothing there, 1 a file, 2 a folder."""
    _state["probes"] += 1
    return 2 if os.path.isdir(path) else 1 if os.path.exists(path) else 0


def set_drive(letter, drive_type, target):
    """Test hook: GetDriveTypeW and QueryDosDeviceW of a drive letter."""
    _state["drives"][letter.upper()] = (int(drive_type), target)
    return 0


def clear_drives():
    _state["drives"] = {}
    return 0


def drive_type(letter):
    """GetDriveTypeW: 1 (DRIVE_NO_ROOT_DIR) for a drive the tests did not set."""
    return _state["drives"].get(letter.upper(), (1, ""))[0]


def drive_target(letter):
    return _state["drives"].get(letter.upper(), (1, ""))[1]


def probes():
    """Test hook: how many times the module looked at a path or loaded a file."""
    return _state["probes"]


def system_message(code):
    return "system message %d" % code


def file_version(path):
    """The version resource, kept for the tests in a file path.version."""
    try:
        with open(path + ".version", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return ""


def seconds():
    """Timer: seconds since midnight, here a clock the tests move on."""
    return (time.monotonic() + _state["clock"]) % 86400


def advance_clock(amount):
    _state["clock"] += amount
    return 0


def set_caller(sheet, address):
    """Test hook: the cell whose formula is evaluated next ("" for a macro)."""
    _state["caller"] = (sheet, address)
    return 0


def caller():
    return _state["caller"]


def notify(message):
    _state["notes"].append(message)
    return 0


def notes():
    return tuple(_state["notes"])


def setenv(name, value):
    if value == "":
        os.environ.pop(name, None)
    else:
        os.environ[name] = value
    return 0


def get_setting():
    return _state["setting"]


def save_setting(value):
    _state["setting"] = value
    return 0


def nan():
    return math.nan


def _document():
    components = XSCRIPTCONTEXT.getDesktop().getComponents().createEnumeration()  # noqa: F821
    while components.hasMoreElements():
        component = components.nextElement()
        if hasattr(component, "Sheets"):
            return component
    raise RuntimeError("no spreadsheet open")


def errors(sheet_name, address):
    """Row, column (1-based within the range) and Excel code of each error cell."""
    cell_range = _document().Sheets.getByName(sheet_name).getCellRangeByName(address)
    origin = cell_range.getRangeAddress()
    found = []
    ranges = cell_range.queryFormulaCells(_ERROR_FORMULA_RESULT)
    cells = ranges.getCells().createEnumeration()
    while cells.hasMoreElements():
        cell = cells.nextElement()
        address = cell.getCellAddress()
        found += [address.Row - origin.StartRow + 1, address.Column - origin.StartColumn + 1,
                  _EXCEL_ERRORS.get(cell.getError(), 2015)]
    return tuple(found)


def date_cells(sheet_name, address):
    """Row and column (1-based within the range) of each cell whose number
    format is a date or a time, which Excel's Range.Value gives as a Date."""
    from com.sun.star.util.NumberFormat import DATE, TIME  # noqa: N811 (UNO constants)
    document = _document()
    cell_range = document.Sheets.getByName(sheet_name).getCellRangeByName(address)
    formats = document.NumberFormats
    found = []
    for r in range(cell_range.Rows.Count):
        for c in range(cell_range.Columns.Count):
            key = cell_range.getCellByPosition(c, r).NumberFormat
            if formats.getByKey(key).Type & (DATE | TIME):
                found += [r + 1, c + 1]
    return tuple(found)


def call(name, args):
    """Calls export name with args in the order of its Declare; returns the
    result and, for each output parameter, its new contents."""
    library = _state["library"]
    if library is None:
        raise RuntimeError("the module called %s with no library loaded" % name)
    parameters = _signatures()[name]
    if len(parameters) != len(args):
        raise RuntimeError("%s: %d arguments for %d parameters" % (name, len(args), len(parameters)))
    c_args, buffers = [], []
    for (mode, kind, _), value in zip(parameters, args):
        if mode == "ByVal":
            c_args.append(ctypes.c_double(value) if kind == "Double" else ctypes.c_int32(int(value)))
            buffers.append(None)
            continue
        code, c_type = ("d", ctypes.c_double) if kind == "Double" else ("i", ctypes.c_int32)
        items = value if isinstance(value, tuple) else (value,)
        buffer = array(code, items) if code == "d" else array(code, [int(v) for v in items])
        c_args.append((c_type * len(buffer)).from_buffer(buffer))
        buffers.append((buffer, isinstance(value, tuple)))
    function = getattr(library, name)
    function.restype = ctypes.c_int32
    result = function(*c_args)
    out = [result]
    for (mode, _, parameter), kept in zip(parameters, buffers):
        if kept is None or not parameter.lower().startswith("out"):
            out.append(None)
        else:
            buffer, whole = kept
            out.append(tuple(buffer) if whole else buffer[0])
    return tuple(out)


g_exportedScripts = (load, loaded, forget, hold, path_kind, probes, system_message, file_version, seconds,
                     advance_clock, set_caller, caller, notify, notes, setenv, get_setting, save_setting, nan,
                     errors, call)
