"""The recording reader: the shared table of malformed recordings (which the
C++ demo's tests read too, expecting the same messages), its number rule, and
numpy's fast path against the line-by-line reader."""

import os
import warnings
import random

import numpy as np
import pytest

from orvanta import recordings
from orvanta.recordings import RecordingError, read_recording

from conftest import same_bits
from imu_simulation import simulate, write_csv

MALFORMED = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tests", "recordings",
                         "malformed")


def malformed_table():
    with open(os.path.join(MALFORMED, "expected-messages.txt"), encoding="utf-8") as stream:
        rows = [line.rstrip("\n").split("|", 1) for line in stream
                if line.strip() and not line.startswith("#")]
    return rows


@pytest.mark.parametrize("name, message", malformed_table())
def test_shared_malformed_recordings_are_refused_with_the_shared_message(name, message):
    path = os.path.join(MALFORMED, name)
    with pytest.raises(RecordingError) as refused:
        read_recording(path)
    assert str(refused.value) == f"{path}: {message}"


def test_number_rule():
    accepted = {b"1": 1.0, b"-.5": -0.5, b"5.": 5.0, b"+1e-310": 1e-310, b"4.9e-324": 5e-324,
                b"1.7976931348623157e308": 1.7976931348623157e308}
    for text, value in accepted.items():
        assert recordings.parse_decimal(text) == value
    refused = {b"": "empty", b"9_8": "not a number", b"0x10": "not a number", b"1e": "not a number",
               b".": "not a number", b"-inf": "not finite", b"NaN": "not finite",
               b"1e309": "out of range", b"-2e308": "out of range"}
    for text, problem in refused.items():
        assert recordings.parse_decimal(text) == problem


def test_layouts_byte_order_mark_crlf_and_blank_lines_read_alike(tmp_path):
    acc, gyro, _ = simulate([(1.0, (0, 0, 0)), (1.0, (np.pi / 3, 0, 0))], 0.01)
    write_csv(tmp_path / "timed.csv", acc, gyro, dt=0.01, header=True)
    write_csv(tmp_path / "bare.csv", acc, gyro, header=False)
    text = (tmp_path / "bare.csv").read_bytes()
    (tmp_path / "excel.csv").write_bytes(b"\xef\xbb\xbf\r\n" + text.replace(b"\n", b"\r\n\r\n"))
    timed = read_recording(str(tmp_path / "timed.csv"))
    assert timed.sample_period == pytest.approx(0.01, rel=1e-12)
    for name in ("bare.csv", "excel.csv"):
        read = read_recording(str(tmp_path / name), sample_period=0.01)
        assert same_bits(read.acc, acc) and same_bits(read.gyro, gyro)
    assert same_bits(timed.rows, np.hstack([acc, gyro]))


def test_fast_path_accepts_only_what_the_line_reader_accepts(tmp_path):
    """Blocks of random lines over the bytes numpy's path lets through: each
    is read by both ways, which must agree on every value or refuse."""
    generator = random.Random(15)
    alphabet = "0123456789.+-eE, \t\r"
    for trial in range(300):
        lines = []
        for _ in range(3):
            fields = [generator.choice(["1", "2.5", "-.5", "3e-2", ""]) + "".join(
                generator.choice(alphabet) for _ in range(generator.randrange(3)))
                for _ in range(6)]
            lines.append(",".join(fields))
        block = ("\n".join(lines) + "\n").encode()
        fast, slow = recordings._Reader(), recordings._Reader()
        fast.columns = slow.columns = 6
        try:
            slow.slow_block(block[:-1], 2)
        except ValueError:
            slow = None
        if fast.fast_block(block):
            assert slow is not None, block
            assert same_bits(np.hstack(fast.split()[1:]), np.hstack(slow.split()[1:])), block


def test_long_lines_and_non_regular_files_are_refused_unread(tmp_path):
    path = tmp_path / "long.csv"
    with open(path, "wb") as stream:
        stream.write(b"0,0,9.8,0,0,0\n")
        stream.write(b"1" * (40 << 20))
    with pytest.raises(RecordingError, match=r"line 2: longer than 65536 bytes"):
        read_recording(str(path), sample_period=0.01)
    fifo = tmp_path / "fifo.csv"
    os.mkfifo(fifo)
    with pytest.raises(RecordingError, match="not a regular file"):
        read_recording(str(fifo), sample_period=0.01)


def test_lines_before_the_header_are_read_in_linear_time(tmp_path):
    """8 MiB of newlines, then blank lines with blanks, before the header: read
    at once (slicing line by line took minutes), with the right line numbers;
    a blank line beyond the length limit among them is still refused."""
    path = tmp_path / "blank-start.csv"
    lead = b"\n" * (8 << 20) + b" \t\r\n" * 1000
    path.write_bytes(lead + b"ax,ay,az,gx,gy,gz\n0,0,9.8,0,0,0\n0,0,9.8,0,zero,0\n")
    first = (8 << 20) + 1000 + 1
    with pytest.raises(RecordingError, match=rf": line {first + 2}: column 5: 'zero' is not a number"):
        read_recording(str(path), sample_period=0.01)
    path.write_bytes(lead + b" " * 70000 + b"\n0,0,9.8,0,0,0\n")
    with pytest.raises(RecordingError, match=rf": line {first}: longer than 65536 bytes"):
        read_recording(str(path), sample_period=0.01)
    # After the header too, and without a word on standard error (numpy's
    # warning about a block of no data).
    path.write_bytes(b"ax,ay,az,gx,gy,gz\n" + b"\n" * (8 << 20))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RecordingError, match="no samples: the file holds no data line"):
            read_recording(str(path), sample_period=0.01)


def test_time_column_rule(tmp_path):
    def lines(times):
        return "t,ax,ay,az,gx,gy,gz\n" + "".join(f"{t!r},0,0,9.8,0,0,0\n" for t in times)
    path = tmp_path / "r.csv"
    # Subnormal steps are steps: uniform, so accepted.
    path.write_text(lines([i * 5e-324 for i in range(10)]))
    assert read_recording(str(path)).sample_period == 5e-324
    # The median, not the mean, is the typical step: one long gap is named.
    path.write_text("\n" + lines([i * 0.01 + (i >= 60) * 0.5 for i in range(100)]))
    with pytest.raises(RecordingError, match=r"line 63: time step 0.51 s differs from the "
                       r"typical step 0.01 s"):
        read_recording(str(path))
    with pytest.raises(RecordingError, match="sample period must be finite"):
        read_recording(str(path), sample_period=float("nan"))
