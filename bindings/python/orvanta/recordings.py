"""Reading IMU recordings from CSV: the one recording format of the batch
command and of the C++ demo, which follow the same rules and give the same
messages.

Layout: one sample per line, fields separated by commas, surrounding blanks
(space, tab, CR) ignored: ax, ay, az, gx, gy, gz (m/s^2 and rad/s),
optionally after a leading time column (seconds). A UTF-8 byte-order mark at
the start is skipped. Every data line has the column count of the first one.
A first line of which no field is a number is a header: it must name the
columns ax, ay, az, gx, gy, gz in this order, after a time column of any name
when there is one (a unit may follow a name after a blank, '_', '[' or '(',
as in "ax_mps2" or "gx [rad/s]"), so that a file with its columns in another
order is refused rather than misread. Blank lines are skipped; line endings
may be LF or CRLF; a line longer than MAX_LINE_BYTES is refused without being
read whole.

Numbers are decimal: an optional sign, digits with an optional decimal point
(".5" and "5." included), an optional exponent. Subnormal values are
accepted; a value beyond the range of a double, too large ("1e309") or too
small to be told from zero ("1e-400"), is "out of range"; "inf", "nan",
hexadecimal and digit separators ("9_8") are refused. A recording holds from
2 to MAX_SAMPLES samples.

The sample period comes from the time column: the mean step
(last - first) / (n - 1), accepted when the times increase, every step is
finite and lies within the tolerance (1 %) of the median step (the upper
middle one for an even count), and the mean is finite and positive.
Non-uniform steps are reported, naming the first line whose step is off,
never averaged away. A recording without a time column takes the period the
caller gives; one with a time column must agree with it within the
tolerance.

Every problem raises RecordingError, whose message is the file's name, ": "
and the line, column and problem, in printable text (names and fields that
are not printable UTF-8 as escapes, see orvanta._printable). The file is read
in blocks and parsed by numpy, in time linear in its size, so a recording
needs little more memory than its samples as doubles.
"""

import errno
import io
import math
import os
import re
import stat
from dataclasses import dataclass
from typing import Callable, List, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import NDArray

from ._printable import printable

SENSOR_COLUMNS = ("ax", "ay", "az", "gx", "gy", "gz")
UNIFORM_STEP_TOLERANCE = 0.01
MAX_LINE_BYTES = 65536
MAX_SAMPLES = 2147483647  # the library counts samples in 32 bits

_BLOCK_BYTES = 1 << 24
_BLANKS = b" \t\r"
_BYTE_ORDER_MARK = b"\xef\xbb\xbf"
_DECIMAL = re.compile(rb"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")
_NON_FINITE_NAMES = (b"inf", b"infinity", b"nan")
# Every byte a block of well-formed data lines can hold; numpy parses such a
# block, anything else goes through the line-by-line reader for its message.
_DATA_BYTES = b"0123456789.+-eE, \t\r\n"
# A field that may round to zero although its digits are not all zero
# (1e-400), which numpy would read as 0: a decimal exponent of -100 or below,
# or 200 zeros in a row. Such a block goes through the line-by-line reader.
_MAY_UNDERFLOW = re.compile(rb"[eE]-0*[1-9][0-9]{2}|0{200}")


class RecordingError(ValueError):
    """A recording that cannot be read; the message names file and line."""


@dataclass
class Recording:
    """acc and gyro (n, 3); time (n,) in seconds or None; sample_period (s)."""

    acc: NDArray[np.float64]
    gyro: NDArray[np.float64]
    time: Optional[NDArray[np.float64]]
    sample_period: float

    @property
    def rows(self) -> NDArray[np.float64]:
        """The samples as (n, 6) rows: ax, ay, az, gx, gy, gz."""
        return np.hstack([self.acc, self.gyro])


def _text(field: bytes) -> str:
    return printable(field)


def _underflows(field: bytes, value: float) -> bool:
    """A value whose digits are not all zero but that rounds to zero: beyond
    the range of a double as much as 1e309 is."""
    mantissa = re.split(rb"[eE]", field, maxsplit=1)[0]
    return value == 0.0 and re.search(rb"[1-9]", mantissa) is not None


def parse_decimal(field: bytes) -> Union[float, str]:
    """One trimmed field (bytes) under the number rule: the value, or a
    string naming the problem ("empty", "not a number", "not finite",
    "out of range")."""
    if not field:
        return "empty"
    if not _DECIMAL.match(field):
        unsigned = field[1:] if field[:1] in (b"+", b"-") else field
        return "not finite" if unsigned.lower() in _NON_FINITE_NAMES else "not a number"
    value = float(field)
    return "out of range" if math.isinf(value) or _underflows(field, value) else value


def _looks_numeric(field: bytes) -> bool:
    return parse_decimal(field) not in ("empty", "not a number")


def _column_name(field: bytes) -> bytes:
    return re.split(rb"[ \t_\[(]", field.lower(), maxsplit=1)[0]


def _field_error(line: int, column: int, field: bytes, problem: str) -> str:
    where = f"line {line}: column {column}: "
    if problem == "empty":
        return where + "empty value"
    if problem == "not finite":
        return where + f"'{_text(field)}' is not a finite number"
    if problem == "out of range":
        return where + f"'{_text(field)}' is out of range"
    return where + f"'{_text(field)}' is not a number"


def _seconds(value: float) -> str:
    return "%.9g s" % value


class _Reader:
    """The state of one file's reading: the column layout, and the samples in
    three growing arrays (time, acc, gyro). They grow in place (realloc, which
    moves the pages of a large array without copying them), so that reading
    needs about one copy of the samples at any time, not two."""

    def __init__(self) -> None:
        self.columns = 0
        self.columns_line = 0
        self.from_header = False
        # The samples: capacity rows, of which count are used; no time
        # without a time column.
        self.time: Optional[NDArray[np.float64]] = None
        self.acc: Optional[NDArray[np.float64]] = None
        self.gyro: Optional[NDArray[np.float64]] = None
        self.count = 0

    def _count_error(self, line: int, found: int) -> str:
        text = f"line {line}: {found} columns, expected "
        if self.columns == 0:
            return text + "6 (ax,ay,az,gx,gy,gz) or 7 (t,ax,ay,az,gx,gy,gz)"
        against = "the header on " if self.from_header else ""
        return text + f"{self.columns} like {against}line {self.columns_line}"

    def line(self, text: bytes, line: int) -> Optional[List[float]]:
        """One line, under exactly the rules of the C++ reader."""
        if len(text) > MAX_LINE_BYTES:
            raise ValueError(f"line {line}: longer than {MAX_LINE_BYTES} bytes")
        if line == 1 and text.startswith(_BYTE_ORDER_MARK):
            text = text[len(_BYTE_ORDER_MARK):]
        if not text.strip(_BLANKS):
            return None
        # The fields are counted before the line is split, so that a line of
        # many commas costs no more than its bytes.
        count = text.count(b",") + 1
        if self.columns == 0:
            if count not in (6, 7):
                raise ValueError(self._count_error(line, count))
            fields = [field.strip(_BLANKS) for field in text.split(b",")]
            self.columns, self.columns_line = count, line
            self.from_header = not any(_looks_numeric(field) for field in fields)
            if self.from_header:
                names = [_column_name(field) for field in fields[-6:]]
                if names != [name.encode() for name in SENSOR_COLUMNS]:
                    raise ValueError(
                        f"line {line}: the header names the columns '{_text(text.strip(_BLANKS))}'; "
                        "expected ax, ay, az, gx, gy, gz, optionally after a time column")
                return None
        elif count != self.columns:
            raise ValueError(self._count_error(line, count))
        else:
            fields = [field.strip(_BLANKS) for field in text.split(b",")]
        values: List[float] = []
        for column, field in enumerate(fields, start=1):
            value = parse_decimal(field)
            if isinstance(value, str):
                raise ValueError(_field_error(line, column, field, value))
            values.append(value)
        return values

    def slow_block(self, block: bytes, first_line: int) -> None:
        rows = []
        for offset, text in enumerate(block.split(b"\n")):
            values = self.line(text, first_line + offset)
            if values is not None:
                rows.append(values)
        if rows:
            self._keep(np.array(rows, dtype=np.float64))

    def fast_block(self, block: bytes) -> bool:
        """numpy's parse of a block of data lines; False when the block needs
        the line-by-line reader (for its message, or its blank lines)."""
        if self.columns == 0 or block.translate(None, _DATA_BYTES) or _MAY_UNDERFLOW.search(block):
            return False
        if b"\r" in block and block.count(b"\r") != block.count(b"\r\n"):
            return False  # a lone CR, which numpy would take for a line end
        ends = np.flatnonzero(np.frombuffer(block, dtype=np.uint8) == ord("\n"))
        if ends.size == 0:
            return len(block) <= MAX_LINE_BYTES and self._parse(block)
        longest = max(int(ends[0]), len(block) - int(ends[-1]) - 1,
                      int(np.diff(ends).max(initial=1)) - 1)
        return longest <= MAX_LINE_BYTES and self._parse(block)

    def _parse(self, block: bytes) -> bool:
        if not block.translate(None, b" \t\r\n"):
            return True  # blank lines only, which loadtxt would warn about on standard error
        try:
            values = np.loadtxt(io.BytesIO(block), delimiter=",",
                                dtype=np.float64, comments=None, ndmin=2)
        except ValueError:
            return False
        if values.shape[0] == 0:
            return True
        if values.shape[1] != self.columns or not np.isfinite(values).all():
            return False
        self._keep(values)
        return True

    def _keep(self, values: NDArray[np.float64]) -> None:
        rows = values.shape[0]
        offset = 1 if self.columns == 7 else 0
        if self.acc is None or self.gyro is None:
            capacity = max(2 * rows, 1024)
            self.time = np.empty(capacity) if offset else None
            self.acc, self.gyro = np.empty((capacity, 3)), np.empty((capacity, 3))
        capacity = self.acc.shape[0]
        if self.count + rows > capacity:
            self._resize(max(2 * capacity, self.count + rows))
        start, stop = self.count, self.count + rows
        if self.time is not None:
            self.time[start:stop] = values[:, 0]
        self.acc[start:stop] = values[:, offset:offset + 3]
        self.gyro[start:stop] = values[:, offset + 3:offset + 6]
        self.count = stop

    def _resize(self, rows: int) -> None:
        if self.time is not None:
            self.time.resize((rows,), refcheck=False)
        if self.acc is not None and self.gyro is not None:
            self.acc.resize((rows, 3), refcheck=False)
            self.gyro.resize((rows, 3), refcheck=False)

    def split(self) -> Tuple[Optional[NDArray[np.float64]], NDArray[np.float64], NDArray[np.float64]]:
        """time (or None), acc and gyro, each C-contiguous."""
        self._resize(self.count)
        if self.acc is None or self.gyro is None:
            raise ValueError("no samples: the file holds no data line")
        return self.time, self.acc, self.gyro


def _open_regular(path: str) -> io.FileIO:
    """The file opened for reading, when it is a regular file. A FIFO or a
    device is refused without waiting for a writer."""
    try:
        descriptor = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    except OSError as error:
        if error.errno == errno.EISDIR:
            raise RecordingError(f"{printable(os.fspath(path))}: is a directory") from None
        raise RecordingError(f"{printable(os.fspath(path))}: cannot open: {error.strerror}") from None
    mode = os.fstat(descriptor).st_mode
    if not stat.S_ISREG(mode):
        os.close(descriptor)
        kind = "is a directory" if stat.S_ISDIR(mode) else "not a regular file"
        raise RecordingError(f"{printable(os.fspath(path))}: {kind}")
    return os.fdopen(descriptor, "rb", buffering=0)


def _skip_blank_lines(block: bytes, start: int) -> int:
    """The position after the blank lines of block from `start` on, up to the
    first that is not blank or is longer than MAX_LINE_BYTES."""
    first = len(block) - len(block[start:].lstrip(_BLANKS + b"\n"))
    end = block.rfind(b"\n", start, first) + 1
    if end - start > MAX_LINE_BYTES:
        ends = np.flatnonzero(np.frombuffer(block, np.uint8, end - start, start) == ord("\n"))
        too_long = np.flatnonzero(np.diff(ends, prepend=-1) > MAX_LINE_BYTES + 1)
        if too_long.size:
            end = start if too_long[0] == 0 else start + int(ends[too_long[0] - 1]) + 1
    return max(end, start)


def _read_block(reader: _Reader, block: bytes, line: int) -> int:
    """Reads the whole lines of block, the first on file line `line`; returns
    the number of the line after them."""
    # The first lines, up to the header or first data line that sets the
    # layout, one by one (runs of blank lines at once); the rest by numpy when
    # it can. Positions move through the block, which is never sliced line by
    # line: that would cost time quadratic in the lines before the header.
    start = 0
    while reader.columns == 0 and start < len(block):
        skipped = _skip_blank_lines(block, start)
        line += block.count(b"\n", start, skipped)
        start = skipped
        if start == len(block):
            break
        end = block.find(b"\n", start)
        stop = len(block) if end < 0 else end
        reader.slow_block(block[start:stop], line)
        line += 1
        start = stop + 1
    if start >= len(block):
        return line
    if start:
        block = block[start:]
    lines = block.count(b"\n") + (0 if block.endswith(b"\n") else 1)
    if not reader.fast_block(block):
        reader.slow_block(block[:-1] if block.endswith(b"\n") else block, line)
    return line + lines


def _read_samples(path: str) -> _Reader:
    reader = _Reader()
    with _open_regular(path) as stream:
        line = 1
        pending = b""
        while True:
            chunk = stream.read(_BLOCK_BYTES)
            pending += chunk
            end = pending.rfind(b"\n") + 1 if chunk else len(pending)
            if end == 0 and len(pending) > MAX_LINE_BYTES + 1:
                end = len(pending)  # one line longer than any allowed: refused below, unread beyond this
            block, pending = pending[:end], pending[end:]
            line = _read_block(reader, block, line)
            if not chunk and not pending:
                break
    if reader.count == 0:
        raise ValueError("no samples: the file holds no data line")
    if not 2 <= reader.count <= MAX_SAMPLES:
        plural = "" if reader.count == 1 else "s"
        raise ValueError(f"{reader.count} sample{plural}; a recording holds from 2 to {MAX_SAMPLES} samples")
    return reader


def _line_numbers(path: str, header_line: int, wanted: Sequence[int]) -> List[int]:
    """The file lines of the samples numbered `wanted` (from 0): read again
    only to word a message."""
    found = {}
    sample = 0
    with open(path, "rb") as stream:
        for line, text in enumerate(stream, start=1):
            if line == 1 and text.startswith(_BYTE_ORDER_MARK):
                text = text[len(_BYTE_ORDER_MARK):]
            if line <= header_line or not text.strip(_BLANKS + b"\n"):
                continue
            if sample in wanted:
                found[sample] = line
                if len(found) == len(wanted):
                    break
            sample += 1
    return [found.get(index, 0) for index in wanted]


def sample_period_from_time(time: NDArray[np.float64], tolerance: float,
                            line_of: Callable[[Sequence[int]], List[int]]) -> float:
    """The sample period of a time column, by the rule in the module text;
    `line_of(indices)` gives the file lines of samples. Raises ValueError."""
    if time.size < 2:
        raise ValueError("at least two samples are needed to take the sample period from the time column")
    backwards = np.flatnonzero(~(time[1:] > time[:-1]))
    if backwards.size:
        i = int(backwards[0]) + 1
        before, here = line_of([i - 1, i])
        raise ValueError(f"line {here}: time {_seconds(time[i])} does not increase from "
                         f"{_seconds(time[i - 1])} on line {before}")
    with np.errstate(over="ignore", invalid="ignore"):
        steps = np.diff(time)
    infinite = np.flatnonzero(~np.isfinite(steps))
    if infinite.size:
        i = int(infinite[0]) + 1
        (here,) = line_of([i])
        raise ValueError(f"line {here}: the time step from {_seconds(time[i - 1])} to {_seconds(time[i])} "
                         "is not finite")
    middle = steps.size // 2
    typical = float(np.partition(steps, middle)[middle])
    uneven = np.flatnonzero(np.abs(steps - typical) > tolerance * typical)
    if uneven.size:
        i = int(uneven[0]) + 1
        (here,) = line_of([i])
        raise ValueError(f"line {here}: time step {_seconds(steps[i - 1])} differs from the typical step "
                         f"{_seconds(typical)} by more than {'%g' % (tolerance * 100.0)}% (the samples are "
                         "not evenly spaced)")
    with np.errstate(over="ignore"):
        period = float((time[-1] - time[0]) / (time.size - 1))
    if not (math.isfinite(period) and period > 0):
        (here,) = line_of([time.size - 1])
        raise ValueError(f"line {here}: the time column from {_seconds(time[0])} to {_seconds(time[-1])} "
                         "gives no finite positive sample period")
    return period


def _period(time: Optional[NDArray[np.float64]], given: Optional[float], tolerance: float,
            line_of: Callable[[Sequence[int]], List[int]]) -> float:
    """The sample period: the given one for a recording without a time
    column; else the time column's, which must agree with a given one."""
    if time is None:
        if given is None:
            raise ValueError("no time column; give the sample period explicitly")
        return given
    period = sample_period_from_time(time, tolerance, line_of)
    if given is not None and not abs(period - given) <= tolerance * given:
        raise ValueError(f"the time column gives a sample period of {_seconds(period)}, not the given "
                         f"{_seconds(given)} (they differ by more than {'%g' % (tolerance * 100.0)}%)")
    return period


def read_recording(path: str, sample_period: Optional[float] = None,
                   time_tolerance: float = UNIFORM_STEP_TOLERANCE) -> Recording:
    """Reads one recording. `sample_period` (s) is the period of a recording
    without a time column; one with a time column takes its period from it,
    and a given `sample_period` must agree with it within `time_tolerance`
    (relative), as must every step with the typical step."""
    if sample_period is not None and not (math.isfinite(sample_period) and sample_period > 0):
        raise RecordingError(f"the sample period must be finite and > 0, got {sample_period!r}")
    if not (math.isfinite(time_tolerance) and time_tolerance >= 0):
        raise RecordingError(f"the time tolerance must be finite and >= 0, got {time_tolerance!r}")
    name = printable(os.fspath(path))
    try:
        reader = _read_samples(path)
        time, acc, gyro = reader.split()
        header_line = reader.columns_line if reader.from_header else 0
        period = _period(time, sample_period, time_tolerance,
                         lambda wanted: _line_numbers(path, header_line, wanted))
    except ValueError as error:
        raise RecordingError(f"{name}: {error}") from None
    except OSError as error:
        raise RecordingError(f"{name}: cannot read: {error.strerror or error}") from None
    return Recording(acc, gyro, time, float(period))
