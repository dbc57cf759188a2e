"""Reading IMU recordings from CSV.

The layout: one sample per line, comma-separated columns ax, ay, az, gx, gy,
gz (m/s^2 and rad/s), optionally after a leading time column (seconds). A
header line is optional; when present it must name those columns in that
order (a leading time column may have any name, and a unit may follow a name
after a space, '_', '[' or '(', as in "ax_mps2" or "gx [rad/s]"), so a file
with its columns in another order is refused instead of misread.

The sample period comes from the caller, or else from the time column when
its steps are uniform: the period is the mean step (last - first) / (n - 1),
accepted when the times increase and every step lies within 1 % of it.
Non-uniform steps are reported, never averaged. Every problem raises
RecordingError naming the file and line.
"""

import math
import re
from dataclasses import dataclass
from typing import Optional

import numpy as np

SENSOR_COLUMNS = ("ax", "ay", "az", "gx", "gy", "gz")
UNIFORM_STEP_TOLERANCE = 0.01


class RecordingError(ValueError):
    """A recording that cannot be read; the message names file and line."""


@dataclass
class Recording:
    """acc and gyro (n, 3); time (n,) in seconds or None; sample_period (s)."""

    acc: np.ndarray
    gyro: np.ndarray
    time: Optional[np.ndarray]
    sample_period: float

    @property
    def rows(self):
        """The samples as (n, 6) rows: ax, ay, az, gx, gy, gz."""
        return np.hstack([self.acc, self.gyro])


def _column_name(text):
    return re.split(r"[\s_\[(]", text.strip().lower(), maxsplit=1)[0]


def _parse_number(text, path, line_number, column):
    try:
        value = float(text)
    except ValueError:
        raise RecordingError(f"{path}, line {line_number}: column {column} is not a number "
                             f"({text.strip()!r})") from None
    if not math.isfinite(value):
        raise RecordingError(f"{path}, line {line_number}: column {column} is not finite "
                             f"({text.strip()!r})")
    return value


def _is_number(text):
    try:
        float(text)
    except ValueError:
        return False
    return True


def _is_header(fields):
    """A line of names: no field is a number (a data line with one bad value
    is reported as such, not taken for a header)."""
    return not any(_is_number(field) for field in fields)


def _check_header(fields, path, line_number):
    names = [_column_name(field) for field in fields]
    if len(names) not in (6, 7) or names[-6:] != list(SENSOR_COLUMNS):
        raise RecordingError(
            f"{path}, line {line_number}: the header names the columns {', '.join(names)}; "
            "expected ax, ay, az, gx, gy, gz, optionally after a time column")
    return len(names)


def _sample_period_from_time(time, path, line_numbers):
    steps = np.diff(time)
    if steps.size == 0:
        raise RecordingError(f"{path}: a single sample has no sample period; give one explicitly")
    backwards = np.flatnonzero(steps <= 0)
    if backwards.size:
        raise RecordingError(f"{path}, line {line_numbers[backwards[0] + 1]}: the time column "
                             "does not increase")
    mean_step = float((time[-1] - time[0]) / steps.size)
    uneven = np.flatnonzero(np.abs(steps - mean_step) > UNIFORM_STEP_TOLERANCE * mean_step)
    if uneven.size:
        first = int(uneven[0])
        raise RecordingError(
            f"{path}, line {line_numbers[first + 1]}: the time step {steps[first]!r} s differs "
            f"from the mean step {mean_step!r} s by more than {UNIFORM_STEP_TOLERANCE:.0%}; the "
            "time column is not uniform, so give the sample period explicitly")
    return mean_step


def read_recording(path, sample_period=None):
    """Reads one recording; `sample_period` (s) overrides the time column."""
    columns = None
    values = []
    line_numbers = []
    with open(path, newline="") as stream:
        for line_number, line in enumerate(stream, start=1):
            if not line.strip():
                continue
            fields = line.rstrip("\r\n").split(",")
            if columns is None and not values and _is_header(fields):
                columns = _check_header(fields, path, line_number)
                continue
            if columns is None:
                columns = len(fields)
                if columns not in (6, 7):
                    raise RecordingError(
                        f"{path}, line {line_number}: {columns} columns; expected 6 (ax, ay, az, "
                        "gx, gy, gz) or 7 (a time column first)")
            if len(fields) != columns:
                raise RecordingError(f"{path}, line {line_number}: {len(fields)} columns where "
                                     f"the recording has {columns}")
            values.append([_parse_number(field, path, line_number, column + 1)
                           for column, field in enumerate(fields)])
            line_numbers.append(line_number)
    if not values:
        raise RecordingError(f"{path}: no samples")
    data = np.array(values, dtype=np.float64)
    time = data[:, 0].copy() if columns == 7 else None
    sensors = data[:, -6:]
    if sample_period is None:
        if time is None:
            raise RecordingError(f"{path}: no time column; give the sample period explicitly")
        sample_period = _sample_period_from_time(time, path, line_numbers)
    elif not (math.isfinite(sample_period) and sample_period > 0):
        raise RecordingError(f"the sample period must be finite and > 0, got {sample_period!r}")
    return Recording(np.ascontiguousarray(sensors[:, 0:3]), np.ascontiguousarray(sensors[:, 3:6]),
                     time, float(sample_period))
