"""Attitude of many recordings at once, on a Dask cluster.

    orvanta-batch INPUT_DIR OUTPUT_DIR [options]
    python3 -m orvanta.batch INPUT_DIR OUTPUT_DIR [options]

Every ``*.csv`` recording in INPUT_DIR (layout of ``orvanta.recordings``:
ax, ay, az, gx, gy, gz in m/s^2 and rad/s, optional leading time column,
optional header) becomes ``OUTPUT_DIR/<name>-attitude.csv`` holding, per
sample, the time and the attitude as quaternion w, x, y, z and yaw, pitch,
roll in radians; ``OUTPUT_DIR/summary.csv`` gets one row per recording
(status, samples, sample period, duration, start attitude, final angles,
mean accelerometer norm). A recording that cannot be processed gets a summary
row whose status says why, the others go on, and the command exits with 1.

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
import glob
import os
import sys

import numpy as np

from . import attitude, orientation, statics
from .errors import LibraryNotFoundError, OrvantaError
from .recordings import RecordingError, read_recording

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
}

ATTITUDE_COLUMNS = ["t_s", "qw", "qx", "qy", "qz", "yaw_rad", "pitch_rad", "roll_rad"]
SUMMARY_COLUMNS = ["recording", "status", "samples", "sample_period_s", "duration_s", "method",
                   "start", "final_yaw_rad", "final_pitch_rad", "final_roll_rad",
                   "mean_acc_norm_mps2", "attitude_file"]


def start_attitude(acc, sample_period, options):
    """The initial quaternion from the first still window, and "still"; or the
    identity and "not still"."""
    window = max(2, int(round(options["still_window"] / sample_period)))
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


def write_attitude(path, time, quaternions, angles):
    table = np.column_stack([time, quaternions, angles])
    np.savetxt(path, table, fmt="%.17g", delimiter=",", header=",".join(ATTITUDE_COLUMNS),
               comments="")


def process_recording(path, output_dir, options=None):
    """Processes one recording; returns its summary row as a dict. Runs on a
    worker; a recording that cannot be read or processed gives a row whose
    status is the reason."""
    options = {**DEFAULT_OPTIONS, **(options or {})}
    row = dict.fromkeys(SUMMARY_COLUMNS, "")
    row.update(recording=os.path.basename(path), method=options["method"])
    try:
        recording = read_recording(path, options["sample_period"])
        initial, start = start_attitude(recording.acc, recording.sample_period, options)
        quaternions = track(recording, initial, options)
        angles = orientation.yaw_pitch_roll(quaternions)
        count = quaternions.shape[0]
        time = (recording.time if recording.time is not None
                else np.arange(count) * recording.sample_period)
        out_name = attitude_file_name(path)
        write_attitude(os.path.join(output_dir, out_name), time, quaternions, angles)
    except LibraryNotFoundError:
        raise  # the worker's installation, not this recording, is at fault
    except (RecordingError, OrvantaError, OSError) as error:
        row["status"] = f"error: {error}"
        return row
    row.update(status="ok", samples=count, sample_period_s=repr(recording.sample_period),
               duration_s=repr(count * recording.sample_period), start=start,
               final_yaw_rad=repr(float(angles[-1, 0])),
               final_pitch_rad=repr(float(angles[-1, 1])),
               final_roll_rad=repr(float(angles[-1, 2])),
               mean_acc_norm_mps2=repr(statics.mean_norm(recording.acc)),
               attitude_file=out_name)
    return row


def write_summary(path, rows):
    with open(path, "w", newline="") as stream:
        writer = csv.DictWriter(stream, fieldnames=SUMMARY_COLUMNS)
        writer.writeheader()
        writer.writerows(rows)


def run(input_dir, output_dir, options=None, *, scheduler=None, workers=None):
    """Processes every *.csv of `input_dir` on Dask; returns the summary rows
    (in file name order) after writing them to OUTPUT_DIR/summary.csv."""
    from distributed import Client, LocalCluster

    paths = sorted(glob.glob(os.path.join(glob.escape(input_dir), "*.csv")))
    os.makedirs(output_dir, exist_ok=True)
    output_dir = os.path.abspath(output_dir)
    paths = [os.path.abspath(path) for path in paths]
    if scheduler:
        client, cluster = Client(scheduler), None
    else:
        cluster = LocalCluster(n_workers=workers or min(4, os.cpu_count() or 1),
                               threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    try:
        futures = client.map(process_recording, paths, output_dir=output_dir, options=options,
                             pure=False)
        rows = client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    write_summary(os.path.join(output_dir, "summary.csv"), rows)
    return rows


def _positive(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be > 0, got {text}")
    return value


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
    parser.add_argument("--kp", type=float, default=DEFAULT_OPTIONS["kp"],
                        help="proportional gain; the full-band gain kpMax of the adaptive "
                        "filter (default: %(default)s)")
    parser.add_argument("--ki", type=float, default=DEFAULT_OPTIONS["ki"],
                        help="integral gain (default: %(default)s)")
    parser.add_argument("--sample-period", type=_positive, metavar="SECONDS",
                        help="time between samples (default: from the time column, which must "
                        "then be uniform)")
    parser.add_argument("--still-window", type=_positive, default=DEFAULT_OPTIONS["still_window"],
                        metavar="SECONDS", help="length of the start window for the initial "
                        "attitude (default: %(default)s)")
    parser.add_argument("--max-variance", type=float, default=DEFAULT_OPTIONS["max_variance"],
                        help="stillness: largest per-axis variance, (m/s^2)^2 "
                        "(default: %(default)s)")
    parser.add_argument("--min-norm", type=float, default=DEFAULT_OPTIONS["min_norm"],
                        help="stillness: smallest mean norm, m/s^2 (default: %(default)s)")
    parser.add_argument("--max-norm", type=float, default=DEFAULT_OPTIONS["max_norm"],
                        help="stillness: largest mean norm, m/s^2 (default: %(default)s)")
    parsed = parser.parse_args(arguments)
    if parsed.workers is not None and parsed.workers < 1:
        parser.error("--workers must be at least 1")
    if not os.path.isdir(parsed.input_dir):
        parser.error(f"{parsed.input_dir} is not a folder")
    return parsed


def main(arguments=None):
    parsed = parse_arguments(sys.argv[1:] if arguments is None else arguments)
    options = {name: getattr(parsed, name) for name in DEFAULT_OPTIONS}
    rows = run(parsed.input_dir, parsed.output_dir, options,
               scheduler=parsed.scheduler, workers=parsed.workers)
    failed = [row for row in rows if row["status"] != "ok"]
    print(f"{len(rows) - len(failed)} of {len(rows)} recordings processed; summary in "
          f"{os.path.join(parsed.output_dir, 'summary.csv')}")
    for row in failed:
        print(f"{row['recording']}: {row['status']}", file=sys.stderr)
    return 1 if failed or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
