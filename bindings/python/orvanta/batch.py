"""Attitude of many recordings at once, on a Dask cluster.

    orvanta-batch INPUT_DIR OUTPUT_DIR [options]
    python3 -m orvanta.batch INPUT_DIR OUTPUT_DIR [options]

Every ``*.csv`` recording in INPUT_DIR (the suffix in any case, hidden files
skipped; layout of ``orvanta.recordings``: ax, ay, az, gx, gy, gz in m/s^2
and rad/s, optional leading time column, optional header) becomes
``OUTPUT_DIR/<name>-attitude.csv`` holding, per sample, the time and the
attitude as quaternion w, x, y, z and yaw, pitch, roll in radians;
``OUTPUT_DIR/summary.csv`` gets one row per recording (status, samples,
sample period, duration, start attitude, final angles, mean accelerometer
norm). With ``--report``, ``OUTPUT_DIR/report.html`` shows the run on one
page: its options, the summary and a chart of each recording's yaw, pitch
and roll (``orvanta.report``; needs matplotlib, the extra
``orvanta[report]``).

What it guarantees about its outputs:

- Every recording ends with exactly one summary row, and the summary is
  always written. A recording that cannot be processed, for whatever reason
  (a malformed or non-UTF-8 file, a value out of range, a FIFO or other
  non-regular file, which is never opened, running out of memory, a killed
  worker, an unreachable scheduler, any exception), gets a row whose status
  says why; the others go on, and the command exits with 1. Names and
  messages are printable UTF-8: bytes that are not UTF-8, control characters
  and backslashes are written as escapes (``orvanta._printable``).
- No output of a run is any input of that run: OUTPUT_DIR must not be
  INPUT_DIR, and an output that is one of the recordings (under any name,
  links included) gets an error row instead of being written over. Nor is
  any output another: recordings whose attitude files would be one file
  (a.csv and a.CSV, a link between them, A.csv and a.csv on a folder that
  folds case, a link to summary.csv or the lock file) get error rows. An
  output folder inside INPUT_DIR is no recording.
- Every file is written under a temporary name beside the file it replaces,
  flushed, synced and renamed over it, with the mode of the file it replaces;
  an output that is a symbolic link has its target replaced; a read-only
  output is refused unless ``--overwrite`` is given. The run holds a lock on
  OUTPUT_DIR, so that a second run on it exits with 1 naming the first (or
  waits, with ``--wait``). On SIGINT, SIGTERM or SIGHUP the temporary files
  are removed, and the summary is still written (a signal that arrives
  while it is written waits for it); temporary files left by a writer that
  is gone are removed by the next run. summary.csv (and, with ``--report``, report.html) of an
  earlier run is removed when the run starts and written anew at its end,
  with the removed file's mode: a summary.csv present describes exactly the
  attitude files of that run.
- Options must be finite and in their ranges (exit 2 naming the option and
  the range otherwise), and each may be given once.

The sample period is ``--sample-period`` for a recording without a time
column; a recording with one takes it from there, and must agree with
``--sample-period`` when it is given (within ``--time-tolerance``). The start
attitude comes from the first ``--still-window`` seconds when they are still
(``--max-variance``, ``--min-norm``, ``--max-norm``), else it is the
identity. The filter is the fixed-gain Mahony filter by default.

By default the work runs on a LocalCluster of ``--workers`` worker processes
on this machine, listening on the loopback interface only, without a
dashboard unless ``--dashboard`` is given; ``--scheduler tcp://host:8786``
runs it on an existing Dask cluster instead, whose workers must have this
package and the library installed and see INPUT_DIR and OUTPUT_DIR under the
same paths; a scheduler that does not answer within ``--scheduler-timeout``
seconds (default 10) gives every recording an error row naming it. A signal
cancels the run's work there: a remote worker busy with a recording then
removes its temporary file instead of renaming it into place (as it does
when this command is gone). Progress goes to standard error as the recordings finish.
"""

import argparse
import csv
import io
import os
import signal
import stat
import sys
from contextlib import contextmanager
from types import FrameType
from typing import (Any, Callable, Dict, FrozenSet, Iterator, List, NamedTuple, Optional, Sequence,
                    Set, TextIO, Tuple)

import numpy as np
from numpy.typing import NDArray

from . import attitude, orientation, report, statics
from ._folder_lock import LOCK_NAME, FolderInUse, folder_lock
from ._output_files import (OutputError, file_mode, folds_case, output_target,
                            remove_stale_temporaries, write_atomically)
from ._printable import printable
from ._progress import Progress
from .errors import LibraryNotFoundError, OrvantaError
from .recordings import UNIFORM_STEP_TOLERANCE, Recording, RecordingError, parse_decimal, read_recording

Identity = Tuple[int, int]  # device and inode

METHODS = ("mahony", "mahony-adaptive", "gyro", "gyro-rk4")

DEFAULT_OPTIONS: Dict[str, Any] = {
    "method": "mahony",
    "kp": attitude.KP,
    "ki": attitude.KI,
    "sample_period": None,
    "time_tolerance": UNIFORM_STEP_TOLERANCE,
    "still_window": 1.0,
    "max_variance": 0.01,
    "min_norm": 0.9 * attitude.GRAVITY,
    "max_norm": 1.1 * attitude.GRAVITY,
    "overwrite": False,
    "report": False,
}
SCHEDULER_TIMEOUT = 10.0  # s, for an existing scheduler to answer: a mistyped address fails fast

class Row(Dict[str, str]):
    """A summary row: every value is text, as summary.csv holds it. With
    --report it also carries the curve of its recording's chart, which comes
    back from the worker with it and is no column of the summary."""

    curve: Optional[report.Curve] = None


ATTITUDE_COLUMNS = ["t_s", "qw", "qx", "qy", "qz", "yaw_rad", "pitch_rad", "roll_rad"]
SUMMARY_COLUMNS = ["recording", "status", "samples", "sample_period_s", "duration_s", "method",
                   "start", "final_yaw_rad", "final_pitch_rad", "final_roll_rad",
                   "mean_acc_norm_mps2", "attitude_file"]


def still_window_samples(still_window: float, sample_period: float, count: int) -> int:
    """The start window in samples, at least 2 and at most the recording: a
    window that a tiny sample period makes astronomically long (or infinite)
    is the whole recording."""
    samples = still_window / sample_period
    if not samples < count:
        return count
    return max(2, int(round(samples)))


def start_attitude(acc: NDArray[np.float64], sample_period: float,
                   options: Dict[str, Any]) -> Tuple[NDArray[np.float64], str]:
    """The initial quaternion from the first still window, and "still"; or the
    identity and "not still"."""
    window = still_window_samples(options["still_window"], sample_period, acc.shape[0])
    head = acc[:window]
    thresholds = {name: options[name] for name in ("max_variance", "min_norm", "max_norm")}
    if head.shape[0] >= 2 and statics.is_still(head, **thresholds):
        return statics.initial_quaternion(head, **thresholds), "still"
    return orientation.identity_quaternion(), "not still"


def track(recording: Recording, initial: NDArray[np.float64], options: Dict[str, Any]) -> NDArray[np.float64]:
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


def attitude_file_name(path: str) -> str:
    return os.path.splitext(os.path.basename(path))[0] + "-attitude.csv"


def _given_up() -> bool:
    """Whether this runs as a Dask task that its run no longer wants: one
    cancelled by the run on a signal, or whose run is gone. Its attitude
    file must then not replace anything: the summary calls it not
    processed."""
    try:
        from dask.context import thread_state
        from distributed.worker import get_worker
    except ImportError:
        return False
    key = getattr(thread_state, "key", None)
    if key is None or not hasattr(thread_state, "execution_state"):
        return False  # not a task: a direct call
    try:
        task = get_worker().state.tasks.get(key)
    except (ValueError, AttributeError):
        return False
    return task is None or task.state in ("cancelled", "released", "forgotten")


def write_attitude(path: str, time: NDArray[np.float64], quaternions: NDArray[np.float64], angles: NDArray[np.float64],
                   overwrite: bool = False) -> None:
    """The attitude table, written in blocks of rows as they are formatted;
    not renamed into place when its Dask task has been given up."""
    def write(stream: TextIO) -> None:
        stream.write(",".join(ATTITUDE_COLUMNS) + "\n")
        for start in range(0, time.shape[0], 65536):
            stop = start + 65536
            table = np.column_stack([time[start:stop], quaternions[start:stop], angles[start:stop]])
            block = io.StringIO()
            np.savetxt(block, table, fmt="%.17g", delimiter=",")
            stream.write(block.getvalue())
    write_atomically(path, write, overwrite, abandoned=_given_up)


def _identity(path: str) -> Optional[Identity]:
    """Device and inode of the file `path` names (links followed)."""
    try:
        status = os.stat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def _same_file(first: str, second: str) -> bool:
    try:
        return os.path.samefile(first, second)
    except OSError:
        return False


def _file_kind(path: str) -> str:
    """"" for a regular file, else what it is, for its error row."""
    try:
        mode = os.stat(path).st_mode
    except OSError as error:
        return f"cannot open: {error.strerror}"
    if stat.S_ISREG(mode):
        return ""
    return "is a directory" if stat.S_ISDIR(mode) else "not a regular file"


def _describe(error: BaseException) -> str:
    """What went wrong, in printable text; an OSError as its file and the
    system's reason, without an "[Errno N]" prefix."""
    if isinstance(error, (RecordingError, OutputError, FolderInUse)):
        return str(error)  # already printable
    if isinstance(error, OSError) and error.strerror:
        where = f"{printable(os.fspath(error.filename))}: " if error.filename is not None else ""
        return f"{where}{error.strerror}"
    if isinstance(error, (OrvantaError, OSError, LibraryNotFoundError)):
        return printable(str(error))
    return f"{type(error).__name__}: {printable(str(error))}"


def _error_status(error: BaseException, name: str) -> str:
    """The status of a recording that failed, in printable text."""
    if isinstance(error, MemoryError):
        return f"error: out of memory while processing {printable(name)}"
    return f"error: {_describe(error)}"


def _empty_row(path: str, method: str) -> Row:
    row = Row((column, "") for column in SUMMARY_COLUMNS)
    row.update(recording=printable(os.path.basename(path)), method=method)
    return row


def _failed_row(path: str, method: str, status: str) -> Row:
    row = _empty_row(path, method)
    row["status"] = status
    return row


def _not_processed_row(path: str, method: str, interruption: BaseException) -> Row:
    return _failed_row(path, method, f"error: not processed: the run was {interruption}")


def _check_output(path: str, out_path: str, inputs: FrozenSet[Identity], overwrite: bool) -> None:
    """Refuses an output that is any input of the run, or that may not be
    replaced (see output_target)."""
    target = output_target(out_path, overwrite)
    identity = _identity(target)
    if identity is not None and (identity in inputs or identity == _identity(path)):
        raise RecordingError(f"{printable(path)}: its output {printable(out_path)} is an input "
                             "recording of this run; not written over")


def process_recording(path: str, output_dir: str, options: Optional[Dict[str, Any]] = None) -> Row:
    """Processes one recording; returns its summary row. Runs on a worker;
    whatever goes wrong with the recording gives a row whose status is the
    reason. options["inputs"] holds the identities of every input of the run,
    none of which is written over; with options["report"], the row of a
    processed recording carries the curve of its chart."""
    options = {**DEFAULT_OPTIONS, **(options or {})}
    row = _empty_row(path, options["method"])
    name = os.path.basename(path)
    out_name = attitude_file_name(path)
    out_path = os.path.join(output_dir, out_name)
    try:
        kind = _file_kind(path)
        if kind:
            raise RecordingError(f"{printable(path)}: {kind}")
        _check_output(path, out_path, options.get("inputs", frozenset()), options["overwrite"])
        recording = read_recording(path, options["sample_period"], options["time_tolerance"])
        initial, start = start_attitude(recording.acc, recording.sample_period, options)
        quaternions = track(recording, initial, options)
        angles = orientation.yaw_pitch_roll(quaternions)
        count = quaternions.shape[0]
        time = (recording.time if recording.time is not None
                else np.arange(count) * recording.sample_period)
        write_attitude(out_path, time, quaternions, angles, options["overwrite"])
        row.update(status="ok", samples=str(count), sample_period_s=repr(recording.sample_period),
                   duration_s=repr(count * recording.sample_period), start=start,
                   final_yaw_rad=repr(float(angles[-1, 0])),
                   final_pitch_rad=repr(float(angles[-1, 1])),
                   final_roll_rad=repr(float(angles[-1, 2])),
                   mean_acc_norm_mps2=repr(statics.mean_norm(recording.acc)),
                   attitude_file=printable(out_name))
        if options["report"]:  # what its chart shows, a few thousand numbers
            row.curve = report.chart_curve(time, angles, orientation.yaw_pitch_roll(initial))
    except Exception as error:  # every failure is this recording's row
        row = _failed_row(path, options["method"], _error_status(error, name))
    return row


def write_report(path: str, paths: Sequence[str], rows: Sequence[Row], options: Dict[str, Any],
                 input_dir: str, earlier_mode: Optional[int] = None) -> None:
    """report.html: the run's options, its summary and a chart per recording;
    `rows` are those of the recordings `paths`. (earlier_mode: see
    write_atomically.)"""
    shown = {name: options[name] for name in DEFAULT_OPTIONS if name != "report"}
    page = report.render_report(report.describe_options(shown, input_dir), rows,
                                [row.curve for row in rows],
                                [attitude_file_name(path) for path in paths])

    def write(stream: TextIO) -> None:
        stream.write(page)
    write_atomically(path, write, True, earlier_mode)


def write_summary(path: str, rows: Sequence[Row], earlier_mode: Optional[int] = None) -> None:
    def write(stream: TextIO) -> None:
        writer = csv.DictWriter(stream, fieldnames=SUMMARY_COLUMNS)
        writer.writeheader()
        writer.writerows(rows)
    write_atomically(path, write, True, earlier_mode)


class Refusal(Exception):
    """A run that would destroy data; main exits with 2."""


class Interrupted(BaseException):
    """SIGINT, SIGTERM or SIGHUP arrived; main exits with 128 + the signal."""

    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum
        self.summary: Optional[str] = None  # written with the rows of the run so far

    def __str__(self) -> str:
        return f"interrupted by {signal.Signals(self.signum).name}"


def is_recording_name(name: str) -> bool:
    """*.csv in any case (A.CSV too), hidden files (.x.csv) excluded."""
    return not name.startswith(".") and name.lower().endswith(".csv")


def recording_paths(input_dir: str, output_dir: Optional[str] = None) -> List[str]:
    """Every recording entry of the folder, in name order (regular or not),
    except the output folder `output_dir` when it is one of them (a folder
    named out.csv in the input folder: the run's own, no recording)."""
    own = _identity(output_dir) if output_dir is not None else None
    names = sorted(entry.name for entry in os.scandir(input_dir) if is_recording_name(entry.name)
                   and (own is None or _identity(entry.path) != own))
    return [os.path.abspath(os.path.join(input_dir, name)) for name in names]


def _output_key(path: str, fold_case: bool) -> str:
    """The file that writing `path` writes, links followed; in capitals and
    small letters alike when the output folder folds case."""
    real = os.path.realpath(path)
    return real.casefold() if fold_case else real


def _shared_outputs(paths: Sequence[str], output_dir: str, run_files: Sequence[str],
                    fold_case: bool) -> Dict[str, str]:
    """The recordings whose attitude file is also another's (a.csv and a.CSV;
    a link to another's; when the output folder folds case, A.csv and a.csv
    too) or one of the run's own `run_files` (a link to summary.csv), each
    with the status of its error row."""
    own = {_output_key(final, fold_case): os.path.basename(final) for final in run_files}
    by_output: Dict[str, List[str]] = {}
    for path in paths:
        out_path = os.path.join(output_dir, attitude_file_name(path))
        by_output.setdefault(_output_key(out_path, fold_case), []).append(path)
    statuses = {}
    for key, group in by_output.items():
        if key in own:
            for path in group:
                statuses[path] = (f"error: its output {printable(attitude_file_name(path))} is "
                                  f"the run's {printable(own[key])} (a link to it); not written")
        elif len(group) > 1:
            names = ", ".join(printable(os.path.basename(path)) for path in group)
            out_names = sorted({printable(attitude_file_name(path)) for path in group})
            one_file = (f"{out_names[0]}" if len(out_names) == 1 else
                        f"{' and '.join(out_names)}, one file"
                        + (" in this output folder, which folds case" if fold_case else ""))
            for path in group:
                statuses[path] = (f"error: {names} would all be written to {one_file}; "
                                  "none is written (rename all but one)")
    return statuses


def _loopback_nanny(dashboard: bool) -> Any:
    """The local cluster's worker class: each worker's HTTP server (status,
    metrics) on the loopback interface, which it would otherwise open on
    every interface, and its dashboard only when asked for."""
    from distributed import Nanny

    class LoopbackNanny(Nanny):
        def __init__(self, *arguments: Any, **keywords: Any) -> None:
            keywords.update(dashboard=dashboard, dashboard_address="127.0.0.1:0")
            super().__init__(*arguments, **keywords)

    return LoopbackNanny


@contextmanager
def _children_without_sigint() -> Iterator[None]:
    """The worker processes started in the body have SIGINT blocked: a
    terminal's Ctrl-C, which reaches the whole process group, stops this
    process, which stops them, instead of giving a traceback from each.
    They are spawned from one of Dask's threads, whose signal mask they
    inherit, so the mask is set around the spawn itself."""
    import multiprocessing.util as spawning

    spawn = spawning.spawnv_passfds

    def spawn_blocked(*arguments: Any) -> Any:
        mask = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
        try:
            return spawn(*arguments)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, mask)

    spawning.spawnv_passfds = spawn_blocked  # type: ignore[assignment]
    try:
        yield
    finally:
        spawning.spawnv_passfds = spawn


class Cluster(NamedTuple):
    """Where the work runs: the existing scheduler at `scheduler`, which must
    answer within `scheduler_timeout` seconds; else a local cluster of
    `workers` processes (default min(4, CPUs)), with its dashboard when
    `dashboard`."""

    scheduler: Optional[str] = None
    workers: Optional[int] = None
    dashboard: bool = False
    scheduler_timeout: float = SCHEDULER_TIMEOUT


def _start_client(where: Cluster, notify: Callable[[str], None]) -> Tuple[Any, Any]:
    """The Dask client (and the local cluster it runs on, or None)."""
    from distributed import Client, LocalCluster

    if where.scheduler:
        return (Client(where.scheduler, timeout=where.scheduler_timeout),  # type: ignore[no-untyped-call]
                None)
    with _children_without_sigint():
        cluster = LocalCluster(n_workers=where.workers or min(4, os.cpu_count() or 1),
                               threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address="127.0.0.1:0",
                               scheduler_kwargs={"dashboard": where.dashboard},
                               worker_class=_loopback_nanny(where.dashboard)
                               )  # type: ignore[no-untyped-call]
    try:
        client = Client(cluster)  # type: ignore[no-untyped-call]
    except BaseException:
        _kill_workers(cluster)
        cluster.close()  # type: ignore[no-untyped-call]
        raise
    if where.dashboard:
        notify(f"orvanta-batch: dashboard at {client.dashboard_link}")
    return client, cluster


def _results(futures: Sequence[Any], paths: Sequence[str], method: str
             ) -> Iterator[Tuple[str, Row]]:
    """Each recording's row as its work (`futures`, one per path) finishes."""
    from distributed import as_completed

    path_of = {future.key: path for future, path in zip(futures, paths)}
    for future in as_completed(futures):  # type: ignore[no-untyped-call]
        path = path_of[future.key]
        try:
            yield path, future.result()
        except Exception as error:  # a killed worker, a lost connection
            name = printable(os.path.basename(path))
            yield path, _failed_row(path, method, f"error: the worker processing {name} failed: "
                                    f"{type(error).__name__}: {printable(str(error))}")


def _prepare_output_folder(input_dir: str, output_dir: str) -> str:
    """The output folder, made when missing, as an absolute path; Refusal
    when it is the input folder."""
    if os.path.lexists(output_dir) and not os.path.isdir(output_dir):
        raise Refusal(f"the output folder {printable(output_dir)} exists and is not a folder")
    try:
        os.makedirs(output_dir, exist_ok=True)
    except OSError as error:
        raise OutputError(f"cannot make the output folder {printable(output_dir)}: "
                          f"{error.strerror}", error.errno) from None
    if _same_file(input_dir, output_dir):
        raise Refusal(f"the output folder {printable(output_dir)} is the input folder: its "
                      "recordings could be written over; choose another output folder")
    return os.path.abspath(output_dir)


def _run_output(output_dir: str, name: str, inputs: FrozenSet[Identity], overwrite: bool) -> str:
    """The file that the run's output `name` (summary.csv, report.html)
    replaces (see output_target); Refusal when it is an input recording."""
    target = output_target(os.path.join(output_dir, name), overwrite)
    if _identity(target) in inputs:
        raise Refusal(f"{printable(os.path.join(output_dir, name))} is an input recording of "
                      "this run")
    return target


def _refuse_one_file(output_dir: str, names: Sequence[str], finals: Sequence[str]) -> None:
    """Refusal when two of the run's own files (`names`, which write
    `finals`) are one file through a link: the later would replace the
    earlier."""
    seen: Dict[str, str] = {}
    for name, final in zip(names, finals):
        real = os.path.realpath(final)
        if real in seen:
            raise Refusal(f"{printable(os.path.join(output_dir, name))} and "
                          f"{printable(os.path.join(output_dir, seen[real]))} are one file (a "
                          "link); the one would replace the other")
        seen[real] = name


def _remove_earlier(path: str) -> Optional[int]:
    """Removes the file `path` when there is one; returns its mode."""
    mode = file_mode(path)
    try:
        if os.path.lexists(path):
            os.unlink(path)
    except OSError as error:  # a read-only folder, say
        raise OutputError(f"cannot remove the earlier run's {printable(path)}, which this run "
                          f"replaces: {error.strerror}", error.errno) from None
    return mode


def run(input_dir: str, output_dir: str, options: Optional[Dict[str, Any]] = None, *,
        scheduler: Optional[str] = None, workers: Optional[int] = None, dashboard: bool = False,
        wait: bool = False, progress: Optional[TextIO] = None,
        scheduler_timeout: float = SCHEDULER_TIMEOUT) -> List[Row]:
    """Processes every recording of `input_dir` on Dask; returns the summary
    rows (in file name order) after writing them to OUTPUT_DIR/summary.csv.
    Raises Refusal when an output would replace an input, FolderInUse when
    another run holds OUTPUT_DIR, Interrupted on a signal once the summary is
    written."""
    options = {**DEFAULT_OPTIONS, **(options or {})}
    if options["report"]:
        report.require_matplotlib()  # before any work
    method = options["method"]
    stream = progress if progress is not None else sys.stderr
    paths = recording_paths(input_dir, output_dir)
    output_dir = _prepare_output_folder(input_dir, output_dir)

    def notify(text: str) -> None:
        if stream is not None:  # None: standard error was closed
            print(text, file=stream, flush=True)

    with folder_lock(output_dir, wait, lambda holder: notify(
            f"orvanta-batch: waiting for {holder} to release {printable(output_dir)}")):
        prepared = False
        try:
            # A signal before the work starts still ends with a summary,
            # once the earlier one is gone.
            with _stop_signals_held():
                inputs = frozenset(identity for identity in map(_identity, paths)
                                   if identity is not None)
                names = ["summary.csv", report.REPORT_NAME] if options["report"] else ["summary.csv"]
                summary, *page = [_run_output(output_dir, name, inputs, options["overwrite"])
                                  for name in names]
                run_files = [summary, *page, os.path.join(output_dir, LOCK_NAME)]
                _refuse_one_file(output_dir, names + [LOCK_NAME], run_files)
                remove_stale_temporaries(output_dir)
                # An earlier run's, which the attitude files will no longer
                # match; the new one gets its mode.
                modes = {final: _remove_earlier(final) for final in [summary, *page]}
                prepared = True
            rows, interruption = _process_all(paths, output_dir, run_files,
                                              {**options, "inputs": inputs}, method,
                                              Cluster(scheduler, workers, dashboard,
                                                      scheduler_timeout), stream, notify)
        except Interrupted as early:
            if not prepared:  # nothing removed: the earlier summary stands
                raise
            rows = {path: _not_processed_row(path, method, early) for path in paths}
            interruption = early
        ordered = [rows[path] for path in paths]
        try:
            with _stop_signals_held():  # the earlier one is gone: this one is written whole
                write_summary(summary, ordered, modes[summary])
            for final in page:
                write_report(final, paths, ordered, options, input_dir, modes[final])
        except Interrupted as late:  # after the summary: the report is not written
            late.summary = summary
            raise
        if interruption is not None:
            interruption.summary = summary
            raise interruption
    return ordered


class _Held:
    """The stop signal that arrived while main's handler held them back
    (see _stop_signals_held)."""

    depth = 0
    pending: Optional[int] = None


@contextmanager
def _stop_signals_held() -> Iterator[None]:
    """SIGINT, SIGTERM and SIGHUP, when main's handler catches them, held
    back for the body: the first to arrive is raised as Interrupted at its
    end. (Python runs the handler in the main thread, whichever thread the
    system gave the signal to, so that a signal mask could not do this.)"""
    _Held.depth += 1
    try:
        yield
    finally:
        _Held.depth -= 1
        if _Held.depth == 0 and _Held.pending is not None:
            signum, _Held.pending = _Held.pending, None
            _interrupt(signum, None)


def _kill_workers(cluster: Any) -> None:
    """Ends the local cluster's worker processes at once, so that none
    renames a file after the run has given up on it; their temporary files
    are then stale."""
    for nanny in list(cluster.workers.values()):
        pid = getattr(nanny, "pid", None)
        if pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def _cancel(client: Any, futures: Sequence[Any]) -> None:
    """Cancels the work given to an existing scheduler, so that its workers
    start no more of the run's recordings; one busy with a recording goes on
    computing it but renames nothing (see _given_up)."""
    try:
        client.cancel(futures, force=True)
    except Exception:
        pass  # the scheduler is gone: it starts nothing more either


def _process_all(paths: Sequence[str], output_dir: str, run_files: Sequence[str],
                 options: Dict[str, Any], method: str, where: Cluster, stream: TextIO,
                 notify: Callable[[str], None]
                 ) -> Tuple[Dict[str, Row], Optional["Interrupted"]]:
    """The row of every recording: those that cannot be given to a worker
    here (among them those whose attitude file would be another's, or one of
    the run's own `run_files`), the rest from the cluster; and the signal
    that cut the run short, if one did (the recordings not finished then have error rows). Temporary
    files left behind by the cluster's writers are removed on every way
    out."""
    rows: Dict[str, Row] = {}
    tracker = Progress(len(paths), stream)

    def finished(path: str, row: Row) -> None:
        rows[path] = row
        tracker.finished(row)

    regular = []
    shared = _shared_outputs(paths, output_dir, run_files, folds_case(output_dir))
    for path in paths:
        if path in shared:
            finished(path, _failed_row(path, method, shared[path]))
        elif _file_kind(path):  # never opened: a FIFO would block the worker for ever
            finished(path, process_recording(path, output_dir, options))
        else:
            regular.append(path)
    client = cluster = None
    futures: List[Any] = []
    interrupted: Optional[Interrupted] = None
    try:
        if regular:
            try:
                # A signal while the cluster starts arrives once `cluster`
                # holds the worker processes, which are then stopped.
                with _stop_signals_held():
                    client, cluster = _start_client(where, notify)
            except Exception as error:  # an unreachable scheduler, a cluster that cannot start
                what = (f"the scheduler {printable(where.scheduler)} could not be reached "
                        f"within {where.scheduler_timeout:g} s (--scheduler-timeout)"
                        if where.scheduler else "the local Dask cluster could not be started")
                reason = f"error: {what}: {type(error).__name__}: {printable(str(error))}"
                for path in regular:
                    finished(path, _failed_row(path, method, reason))
            if client is not None:
                futures = client.map(process_recording, regular, output_dir=output_dir,
                                     options=options, pure=False)
                for path, row in _results(futures, regular, method):
                    finished(path, row)
    except Interrupted as interruption:
        interrupted = interruption
        if futures and cluster is not None:
            _kill_workers(cluster)  # a recording finishing now would contradict its row
        elif futures:
            _cancel(client, futures)
        for path in paths:
            rows.setdefault(path, _not_processed_row(path, method, interruption))
    finally:
        tracker.close()
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
        remove_stale_temporaries(output_dir)
    return rows, interrupted


def _number(low: float, high: float, low_open: bool = False) -> Callable[[str], float]:
    """An argparse type: a finite decimal number in [low, high], or in
    (low, high] when `low_open`."""
    requirement = (f"greater than {low:g} and at most {high:g}" if low_open
                   else f"from {low:g} to {high:g}")

    def parse(text: str) -> float:
        value = parse_decimal(text.strip().encode())
        if isinstance(value, str):
            problem = "out of range" if value == "out of range" else "not a finite decimal number"
            raise argparse.ArgumentTypeError(f"{printable(text)!r} is {problem}; it must be a "
                                             f"number {requirement}")
        if not ((low < value if low_open else low <= value) and value <= high):
            raise argparse.ArgumentTypeError(f"must be a number {requirement}, not {printable(text)}")
        return value
    return parse


class _Once(argparse.Action):
    """Stores an option's value, refusing a second one: the later of two
    values never wins silently."""

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace,
                 values: Any, option_string: Optional[str] = None) -> None:
        seen: Set[str] = getattr(namespace, "_given", set())
        if self.dest in seen:
            parser.error(f"argument {option_string}: given twice")
        seen.add(self.dest)
        setattr(namespace, "_given", seen)
        setattr(namespace, self.dest, True if self.nargs == 0 else values)


def _flag(parser: argparse.ArgumentParser, name: str, help: str) -> None:
    parser.add_argument(name, action=_Once, nargs=0, default=False, help=help)


def parse_arguments(arguments: Sequence[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="orvanta-batch",
        description="Attitude of every CSV recording of a folder, computed on a Dask cluster.")
    parser.add_argument("input_dir", help="folder of *.csv recordings (ax, ay, az, gx, gy, gz "
                        "in m/s^2 and rad/s, optional leading time column and header)")
    parser.add_argument("output_dir", help="folder for the attitude CSVs and summary.csv")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", action=_Once, metavar="ADDRESS",
                       help="address of an existing Dask scheduler (default: a local cluster)")
    parser.add_argument("--scheduler-timeout", action=_Once, type=_number(0, 3600, low_open=True),
                        default=SCHEDULER_TIMEOUT, metavar="SECONDS",
                        help="time for the --scheduler to answer before every recording gets an "
                        "error row, at most 3600 (default: %(default)s)")
    where.add_argument("--workers", action=_Once, type=int, metavar="N",
                       help="worker processes of the local cluster (default: min(4, CPUs))")
    _flag(parser, "--dashboard", "start the local cluster's dashboard (on the loopback "
          "interface) and print its address")
    _flag(parser, "--wait", "wait for another run that holds the output folder, instead of "
          "exiting with 1")
    _flag(parser, "--overwrite", "replace read-only outputs too")
    _flag(parser, "--report", f"also write {report.REPORT_NAME}: the options, the summary and a "
          f"chart of each recording's attitude (needs matplotlib, the extra {report.EXTRA})")
    parser.add_argument("--method", action=_Once, choices=METHODS, default=DEFAULT_OPTIONS["method"],
                        help="attitude method (default: %(default)s, fixed-gain Mahony)")
    parser.add_argument("--kp", action=_Once, type=_number(0, 1000), default=DEFAULT_OPTIONS["kp"],
                        help="proportional gain, 1/s, 0 to 1000; the full-band gain kpMax of the "
                        "adaptive filter (default: %(default)s)")
    parser.add_argument("--ki", action=_Once, type=_number(0, 1000), default=DEFAULT_OPTIONS["ki"],
                        help="integral gain, 1/s^2, 0 to 1000 (default: %(default)s)")
    parser.add_argument("--sample-period", action=_Once, type=_number(0, 3600, low_open=True),
                        metavar="SECONDS",
                        help="time between samples of recordings without a time column, at "
                        "most 3600; one with a time column must agree with it (default: "
                        "recordings without a time column are refused)")
    parser.add_argument("--time-tolerance", action=_Once, type=_number(0, 1),
                        default=DEFAULT_OPTIONS["time_tolerance"], metavar="FRACTION",
                        help="largest relative deviation of a time step from the typical step, "
                        "and of the time column's period from --sample-period (default: "
                        "%(default)s)")
    parser.add_argument("--still-window", action=_Once, type=_number(0, 3600, low_open=True),
                        default=DEFAULT_OPTIONS["still_window"], metavar="SECONDS",
                        help="length of the start window for the initial attitude, at most 3600 "
                        "(default: %(default)s)")
    parser.add_argument("--max-variance", action=_Once, type=_number(0, 100),
                        default=DEFAULT_OPTIONS["max_variance"],
                        help="stillness: largest per-axis variance, (m/s^2)^2, 0 to 100 "
                        "(default: %(default)s)")
    parser.add_argument("--min-norm", action=_Once, type=_number(0, 1000, low_open=True),
                        default=DEFAULT_OPTIONS["min_norm"],
                        help="stillness: smallest mean norm, m/s^2 (default: %(default)s)")
    parser.add_argument("--max-norm", action=_Once, type=_number(0, 1000, low_open=True),
                        default=DEFAULT_OPTIONS["max_norm"],
                        help="stillness: largest mean norm, m/s^2 (default: %(default)s)")
    parsed = parser.parse_args(arguments)
    if parsed.workers is not None and parsed.workers < 1:
        parser.error("--workers must be at least 1")
    if not os.path.isdir(parsed.input_dir):
        parser.error(f"{printable(parsed.input_dir)} is not a folder")
    if parsed.min_norm > parsed.max_norm:
        parser.error("--min-norm must not exceed --max-norm")
    if parsed.method == "mahony-adaptive" and parsed.kp < attitude.KP_MIN:
        parser.error(f"--kp (the adaptive filter's kpMax) must be at least its kpMin, {attitude.KP_MIN}")
    if _same_file(parsed.input_dir, parsed.output_dir):
        parser.error(f"the output folder {printable(parsed.output_dir)} is the input folder; "
                     "choose another")
    if os.path.lexists(parsed.output_dir) and not os.path.isdir(parsed.output_dir):
        parser.error(f"the output folder {printable(parsed.output_dir)} exists and is not a folder")
    if parsed.report:
        try:
            report.require_matplotlib()
        except report.ReportUnavailable as error:
            parser.error(f"--report: {error}")
    return parsed


_STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def _interrupt(signum: int, frame: Optional[FrameType]) -> None:
    # A second signal ends the process at once; the next run removes what
    # the cleanup of the first could not.
    if _Held.depth and _Held.pending is None:
        _Held.pending = signum
        return
    for stop in _STOP_SIGNALS:
        signal.signal(stop, signal.SIG_DFL)
    if _Held.depth:  # the second while held
        os.kill(os.getpid(), signum)
    raise Interrupted(signum)


def main(arguments: Optional[Sequence[str]] = None) -> int:
    # From the start: importing matplotlib for --report takes a while.
    previous = {stop: signal.signal(stop, _interrupt) for stop in _STOP_SIGNALS}
    try:
        parsed = parse_arguments(sys.argv[1:] if arguments is None else arguments)
        options = {name: getattr(parsed, name) for name in DEFAULT_OPTIONS}
        rows = run(parsed.input_dir, parsed.output_dir, options, scheduler=parsed.scheduler,
                   workers=parsed.workers, dashboard=parsed.dashboard, wait=parsed.wait,
                   scheduler_timeout=parsed.scheduler_timeout)
    except Refusal as refusal:
        print(f"orvanta-batch: {refusal}", file=sys.stderr)
        return 2
    except (FolderInUse, OSError) as error:
        print(f"orvanta-batch: {_describe(error)}", file=sys.stderr)
        return 1
    except Interrupted as interruption:
        written = (f"; the recordings not finished have error rows in {printable(interruption.summary)}"
                   if interruption.summary else "")
        print(f"orvanta-batch: {interruption}{written}", file=sys.stderr)
        return 128 + interruption.signum
    finally:
        for stop, handler in previous.items():
            signal.signal(stop, handler)
    failed = [row for row in rows if row["status"] != "ok"]
    if not rows:
        print(f"orvanta-batch: no recordings in {printable(parsed.input_dir)} (*.csv, hidden "
              "files skipped)", file=sys.stderr)
    try:
        page = (f"; report in {printable(os.path.join(parsed.output_dir, report.REPORT_NAME))}"
                if parsed.report else "")
        print(f"{len(rows) - len(failed)} of {len(rows)} recordings processed; summary in "
              f"{printable(os.path.join(parsed.output_dir, 'summary.csv'))}{page}")
        sys.stdout.flush()
    except (OSError, AttributeError, ValueError) as error:  # full, broken or closed
        print(f"orvanta-batch: writing standard output failed: {error}", file=sys.stderr)
        return 1
    return 1 if failed or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
