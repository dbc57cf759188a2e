"""Attitude of many recordings at once, on a Dask cluster.

    orvanta-batch INPUT_DIR OUTPUT_DIR [options]
    python3 -m orvanta.batch INPUT_DIR OUTPUT_DIR [options]

Every ``*.csv`` recording in INPUT_DIR (layout of ``orvanta.recordings``:
ax, ay, az, gx, gy, gz in m/s^2 and rad/s, optional leading time column,
optional header) becomes ``OUTPUT_DIR/<name>-attitude.csv`` holding, per
sample, the time and the attitude as quaternion w, x, y, z and yaw, pitch,
roll in radians; ``OUTPUT_DIR/summary.csv`` gets one row per recording
(status, samples, sample period, duration, start attitude, final angles,
mean accelerometer norm). With ``--report``, ``OUTPUT_DIR/report.html`` shows
the run on one page: its options, the summary and a chart of each
recording's yaw, pitch and roll (``orvanta.report``; needs matplotlib, the
extra ``orvanta[report]``).

What it guarantees about its outputs:

- Every file ends with exactly one summary row. A recording that cannot be
  processed, for whatever reason (a malformed or non-UTF-8 file, a value out
  of range, a FIFO or other non-regular file, which is never opened, running
  out of memory, a killed worker, any exception), gets a row whose status
  says why; the others go on, and the command exits with 1.
- Outputs never replace inputs: OUTPUT_DIR must not be INPUT_DIR, and a
  recording whose output name is the recording itself (under any name,
  links included) gets an error row instead of being written over.
- Every file is written under a temporary name in OUTPUT_DIR, flushed, synced
  and then renamed over its final name, so that an earlier file of that name
  stays as it was until the new one is complete, and an interrupted run
  leaves no partial file under a final name. summary.csv of an earlier run is
  removed when the run starts and written anew at its end: a summary.csv
  present describes exactly the attitude files of that run.
- Options must be finite and in range (exit 2 naming the option otherwise).

The start attitude comes from the first ``--still-window`` seconds when they
are still (``--max-variance``, ``--min-norm``, ``--max-norm``), else it is the
identity. The filter is the fixed-gain Mahony filter by default.

By default the work runs on a LocalCluster of ``--workers`` worker processes
on this machine; ``--scheduler tcp://host:8786`` runs it on an existing Dask
cluster instead, whose workers must have this package and the library
installed and see INPUT_DIR and OUTPUT_DIR under the same paths.
"""

import argparse
import csv
import io
import math
import os
import secrets
import stat
import sys
import tempfile

import numpy as np

from . import attitude, orientation, report, statics
from .errors import LibraryNotFoundError, OrvantaError
from .recordings import RecordingError, parse_decimal, read_recording

METHODS = ("mahony", "mahony-adaptive", "gyro", "gyro-rk4")

DEFAULT_OPTIONS = {
    "method": "mahony",
    "kp": attitude.KP,
    "ki": attitude.KI,
    "sample_period": None,
    "still_window": 1.0,
    "max_variance": 0.01,
    "min_norm": 0.9 * attitude.GRAVITY,
    "max_norm": 1.1 * attitude.GRAVITY,
    "report": False,
}

ATTITUDE_COLUMNS = ["t_s", "qw", "qx", "qy", "qz", "yaw_rad", "pitch_rad", "roll_rad"]
SUMMARY_COLUMNS = ["recording", "status", "samples", "sample_period_s", "duration_s", "method",
                   "start", "final_yaw_rad", "final_pitch_rad", "final_roll_rad",
                   "mean_acc_norm_mps2", "attitude_file"]


def still_window_samples(still_window, sample_period, count):
    """The start window in samples, at least 2 and at most the recording: a
    window that a tiny sample period makes astronomically long (or infinite)
    is the whole recording."""
    samples = still_window / sample_period
    if not samples < count:
        return count
    return max(2, int(round(samples)))


def start_attitude(acc, sample_period, options):
    """The initial quaternion from the first still window, and "still"; or the
    identity and "not still"."""
    window = still_window_samples(options["still_window"], sample_period, acc.shape[0])
    head = acc[:window]
    thresholds = {name: options[name] for name in ("max_variance", "min_norm", "max_norm")}
    if head.shape[0] >= 2 and statics.is_still(head, **thresholds):
        return statics.initial_quaternion(head, **thresholds), "still"
    return orientation.identity_quaternion(), "not still"


def track(recording, initial, options):
    """The attitude after each sample, (n, 4), by the chosen method."""
    method = options["method"]
    if method == "mahony":
        return attitude.mahony(recording.gyro, recording.acc, recording.sample_period, initial,
                               kp=options["kp"], ki=options["ki"])
    if method == "mahony-adaptive":
        return attitude.mahony_adaptive(recording.gyro, recording.acc, recording.sample_period,
                                        initial, kp_max=options["kp"], ki=options["ki"])
    if method in ("gyro", "gyro-rk4"):
        return attitude.integrate_gyro(recording.gyro, recording.sample_period, initial,
                                       method="euler" if method == "gyro" else "rk4")
    raise ValueError(f"unknown method {method!r}; choose one of {', '.join(METHODS)}")


def attitude_file_name(path):
    return os.path.splitext(os.path.basename(path))[0] + "-attitude.csv"


def write_atomically(path, write, token=""):
    """Calls write(stream) on a temporary file in the folder of `path`, then
    flushes, syncs and renames it over `path`. On any failure the temporary
    file is removed and `path` is left as it was; the OSError names `path`."""
    folder, name = os.path.split(path)
    descriptor, temporary = tempfile.mkstemp(prefix=f".{name}.{token}", suffix=".tmp",
                                             dir=folder or ".")
    try:
        with os.fdopen(descriptor, "w", newline="", encoding="utf-8") as stream:
            write(stream)
            stream.flush()
            os.fsync(stream.fileno())
        os.chmod(temporary, 0o666 & ~_umask())
        os.replace(temporary, path)
    except BaseException as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(error, OSError):
            raise OSError(error.errno, f"cannot write {path}: {error.strerror or error}") from None
        raise


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def write_attitude(path, time, quaternions, angles, token=""):
    """The attitude table, written in blocks of rows as they are formatted."""
    def write(stream):
        stream.write(",".join(ATTITUDE_COLUMNS) + "\n")
        for start in range(0, time.shape[0], 65536):
            stop = start + 65536
            table = np.column_stack([time[start:stop], quaternions[start:stop], angles[start:stop]])
            block = io.StringIO()
            np.savetxt(block, table, fmt="%.17g", delimiter=",")
            stream.write(block.getvalue())
    write_atomically(path, write, token)


def _same_file(first, second):
    try:
        return os.path.samefile(first, second)
    except OSError:
        return False


def _is_regular(path):
    try:
        return stat.S_ISREG(os.stat(path).st_mode)
    except OSError:
        return False


def _error_status(error, name):
    if isinstance(error, MemoryError):
        return f"error: out of memory while processing {name}"
    if isinstance(error, (RecordingError, OrvantaError, OSError, LibraryNotFoundError)):
        return f"error: {error}"
    return f"error: {type(error).__name__}: {error}"


def process_recording(path, output_dir, options=None):
    """Processes one recording; returns its summary row as a dict. Runs on a
    worker; whatever goes wrong with the recording gives a row whose status
    is the reason."""
    options = {**DEFAULT_OPTIONS, **(options or {})}
    row = dict.fromkeys(SUMMARY_COLUMNS, "")
    name = os.path.basename(path)
    row.update(recording=name, method=options["method"])
    out_name = attitude_file_name(path)
    out_path = os.path.join(output_dir, out_name)
    try:
        if not _is_regular(path):
            raise RecordingError(f"{path}: not a regular file")
        if _same_file(path, out_path):
            raise RecordingError(f"{path}: its output {out_path} is this recording; not written over")
        recording = read_recording(path, options["sample_period"])
        initial, start = start_attitude(recording.acc, recording.sample_period, options)
        quaternions = track(recording, initial, options)
        angles = orientation.yaw_pitch_roll(quaternions)
        count = quaternions.shape[0]
        time = (recording.time if recording.time is not None
                else np.arange(count) * recording.sample_period)
        write_attitude(out_path, time, quaternions, angles, options.get("token", ""))
        row.update(status="ok", samples=count, sample_period_s=repr(recording.sample_period),
                   duration_s=repr(count * recording.sample_period), start=start,
                   final_yaw_rad=repr(float(angles[-1, 0])),
                   final_pitch_rad=repr(float(angles[-1, 1])),
                   final_roll_rad=repr(float(angles[-1, 2])),
                   mean_acc_norm_mps2=repr(statics.mean_norm(recording.acc)),
                   attitude_file=out_name)
        if options["report"]:  # what its chart shows, a few thousand numbers
            row["curve"] = report.chart_curve(time, angles, orientation.yaw_pitch_roll(initial))
    except Exception as error:  # every failure is this recording's row
        row = dict.fromkeys(SUMMARY_COLUMNS, "")
        row.update(recording=name, method=options["method"], status=_error_status(error, name))
    return row


def write_report(path: str, rows: "list[dict[str, object]]",
                 curves: "list[report.Curve | None]", options: "dict[str, object]",
                 input_dir: str) -> None:
    """report.html: the run's options, its summary and a chart per recording."""
    shown = {name: options[name] for name in DEFAULT_OPTIONS if name != "report"}
    page = report.render_report(report.describe_options(shown, input_dir), rows, curves)
    write_atomically(path, lambda stream: stream.write(page))


def write_summary(path, rows):
    def write(stream):
        writer = csv.DictWriter(stream, fieldnames=SUMMARY_COLUMNS)
        writer.writeheader()
        writer.writerows(rows)
    write_atomically(path, write)


class Refusal(Exception):
    """A run that would destroy data; main exits with 2."""


def recording_paths(input_dir):
    """Every *.csv entry of the folder, in name order (regular or not)."""
    names = sorted(entry.name for entry in os.scandir(input_dir) if entry.name.endswith(".csv"))
    return [os.path.abspath(os.path.join(input_dir, name)) for name in names]


def _remove_temporary_files(output_dir, token):
    for entry in os.scandir(output_dir):
        if entry.name.startswith(".") and f".{token}" in entry.name and entry.name.endswith(".tmp"):
            try:
                os.unlink(entry.path)
            except OSError:
                pass


def run(input_dir, output_dir, options=None, *, scheduler=None, workers=None):
    """Processes every *.csv of `input_dir` on Dask; returns the summary rows
    (in file name order) after writing them to OUTPUT_DIR/summary.csv.
    Raises Refusal when an output would replace an input."""
    from distributed import Client, LocalCluster

    options = {**DEFAULT_OPTIONS, **(options or {})}
    if options["report"]:
        report.require_matplotlib()  # before any work
    paths = recording_paths(input_dir)
    os.makedirs(output_dir, exist_ok=True)
    output_dir = os.path.abspath(output_dir)
    if _same_file(input_dir, output_dir):
        raise Refusal(f"the output folder {output_dir} is the input folder: its recordings could "
                      "be written over; choose another output folder")
    summary = os.path.join(output_dir, "summary.csv")
    page = os.path.join(output_dir, report.REPORT_NAME)
    finals = [summary, page] if options["report"] else [summary]
    for path in paths:
        for final in finals:
            if _same_file(path, final):
                raise Refusal(f"{final} is the input recording {path}")
    for final in finals:
        if os.path.lexists(final):
            os.unlink(final)  # an earlier run's, which the attitude files will no longer match
    token = secrets.token_hex(6)
    options = {**options, "token": token}
    rows = {}
    regular = []
    for path in paths:
        if _is_regular(path):
            regular.append(path)
        else:  # never opened: a FIFO would block the worker for ever
            rows[path] = process_recording(path, output_dir, options)
    cluster = client = None
    try:
        if regular:
            if scheduler:
                client = Client(scheduler)
            else:
                cluster = LocalCluster(n_workers=workers or min(4, os.cpu_count() or 1),
                                       threads_per_worker=1, processes=True,
                                       dashboard_address=None)
                client = Client(cluster)
            futures = client.map(process_recording, regular, output_dir=output_dir,
                                 options=options, pure=False)
            for path, future in zip(regular, futures):
                try:
                    rows[path] = future.result()
                except Exception as error:  # a killed worker, a lost connection
                    name = os.path.basename(path)
                    row = dict.fromkeys(SUMMARY_COLUMNS, "")
                    row.update(recording=name, method=options.get("method", DEFAULT_OPTIONS["method"]),
                               status=f"error: the worker processing {name} failed: "
                               f"{type(error).__name__}: {error}")
                    rows[path] = row
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
        _remove_temporary_files(output_dir, token)
    ordered = [rows[path] for path in paths]
    curves = [row.pop("curve", None) for row in ordered]
    write_summary(summary, ordered)
    if options["report"]:
        write_report(page, ordered, curves, options, input_dir)
    return ordered


def _number(rule, requirement):
    """An argparse type: a finite decimal number that satisfies `rule`."""
    def parse(text):
        value = parse_decimal(text.strip().encode())
        if isinstance(value, str):
            raise argparse.ArgumentTypeError(f"must be a finite decimal number, got {text!r}")
        if not rule(value):
            raise argparse.ArgumentTypeError(f"must be {requirement}, got {text}")
        return value
    return parse


_positive = _number(lambda v: v > 0, "> 0")
_non_negative = _number(lambda v: v >= 0, ">= 0")


def parse_arguments(arguments):
    parser = argparse.ArgumentParser(
        prog="orvanta-batch",
        description="Attitude of every CSV recording of a folder, computed on a Dask cluster.")
    parser.add_argument("input_dir", help="folder of *.csv recordings (ax, ay, az, gx, gy, gz "
                        "in m/s^2 and rad/s, optional leading time column and header)")
    parser.add_argument("output_dir", help="folder for the attitude CSVs and summary.csv")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="address of an existing Dask scheduler (default: a local cluster)")
    where.add_argument("--workers", type=int, metavar="N",
                       help="worker processes of the local cluster (default: min(4, CPUs))")
    parser.add_argument("--method", choices=METHODS, default=DEFAULT_OPTIONS["method"],
                        help="attitude method (default: %(default)s, fixed-gain Mahony)")
    parser.add_argument("--kp", type=_non_negative, default=DEFAULT_OPTIONS["kp"],
                        help="proportional gain; the full-band gain kpMax of the adaptive "
                        "filter (default: %(default)s)")
    parser.add_argument("--ki", type=_non_negative, default=DEFAULT_OPTIONS["ki"],
                        help="integral gain (default: %(default)s)")
    parser.add_argument("--sample-period", type=_positive, metavar="SECONDS",
                        help="time between samples (default: from the time column, which must "
                        "then be uniform)")
    parser.add_argument("--still-window", type=_positive, default=DEFAULT_OPTIONS["still_window"],
                        metavar="SECONDS", help="length of the start window for the initial "
                        "attitude (default: %(default)s)")
    parser.add_argument("--max-variance", type=_non_negative, default=DEFAULT_OPTIONS["max_variance"],
                        help="stillness: largest per-axis variance, (m/s^2)^2 "
                        "(default: %(default)s)")
    parser.add_argument("--min-norm", type=_positive, default=DEFAULT_OPTIONS["min_norm"],
                        help="stillness: smallest mean norm, m/s^2 (default: %(default)s)")
    parser.add_argument("--max-norm", type=_positive, default=DEFAULT_OPTIONS["max_norm"],
                        help="stillness: largest mean norm, m/s^2 (default: %(default)s)")
    parser.add_argument("--report", action="store_true",
                        help=f"also write {report.REPORT_NAME}: the options, the summary and a "
                        f"chart of each recording's attitude (needs matplotlib, the extra "
                        f"{report.EXTRA})")
    parsed = parser.parse_args(arguments)
    if parsed.workers is not None and parsed.workers < 1:
        parser.error("--workers must be at least 1")
    if not os.path.isdir(parsed.input_dir):
        parser.error(f"{parsed.input_dir} is not a folder")
    if parsed.min_norm > parsed.max_norm:
        parser.error("--min-norm must not exceed --max-norm")
    if parsed.method == "mahony-adaptive" and parsed.kp < attitude.KP_MIN:
        parser.error(f"--kp (the adaptive filter's kpMax) must be at least its kpMin, {attitude.KP_MIN}")
    if _same_file(parsed.input_dir, parsed.output_dir):
        parser.error(f"the output folder {parsed.output_dir} is the input folder; choose another")
    if parsed.report:
        try:
            report.require_matplotlib()
        except report.ReportUnavailable as error:
            parser.error(f"--report: {error}")
    return parsed


def main(arguments=None):
    parsed = parse_arguments(sys.argv[1:] if arguments is None else arguments)
    options = {name: getattr(parsed, name) for name in DEFAULT_OPTIONS}
    try:
        rows = run(parsed.input_dir, parsed.output_dir, options,
                   scheduler=parsed.scheduler, workers=parsed.workers)
    except Refusal as refusal:
        print(f"orvanta-batch: {refusal}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"orvanta-batch: {error}", file=sys.stderr)
        return 1
    failed = [row for row in rows if row["status"] != "ok"]
    for row in failed:
        print(f"{row['recording']}: {row['status']}", file=sys.stderr)
    try:
        print(f"{len(rows) - len(failed)} of {len(rows)} recordings processed; summary in "
              f"{os.path.join(parsed.output_dir, 'summary.csv')}")
        sys.stdout.flush()
    except (OSError, AttributeError, ValueError) as error:  # full, broken or closed
        print(f"orvanta-batch: writing standard output failed: {error}", file=sys.stderr)
        return 1
    return 1 if failed or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
