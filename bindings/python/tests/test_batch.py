"""The batch command on simulated recordings, on a two-worker local Dask
cluster and on an existing scheduler, checked against direct calls."""

import csv
import fcntl
import io
import os
import signal
import stat
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import orvanta
from orvanta import batch
from orvanta._folder_lock import folder_lock
from orvanta._progress import Progress

from conftest import requires, same_bits
from imu_simulation import simulate, write_csv

pytestmark = requires("UpdateQuaternionSeriesByMahony", "UpdateQuaternionSeriesByGyroRK4",
                      "IsStableAccWindow", "GetInitialQuaternionFromAcc", "GetMeanNorm")

distributed = pytest.importorskip("distributed")

DT = 0.01
TURN_Z = [(1.0, (0, 0, 0)), (2.0, (0, 0, np.pi / 4)), (0.5, (0, 0, 0))]
TURN_X = [(1.0, (0, 0, 0)), (1.0, (np.pi / 3, 0, 0)), (1.0, (0, 0.2, 0))]


@pytest.fixture
def recordings(tmp_path):
    folder = tmp_path / "recordings"
    folder.mkdir()
    truths = {}
    for name, phases, header in (("turn-z", TURN_Z, True), ("turn-x", TURN_X, False)):
        acc, gyro, truth = simulate(phases, DT, noise=0.02, seed=len(name))
        write_csv(folder / f"{name}.csv", acc, gyro, dt=DT, header=header)
        truths[name] = truth
    with open(folder / "broken.csv", "w") as stream:
        stream.write("ax,ay,az,gx,gy,gz\n0,0,9.8,0,0,0\n0,0,9.8,0,zero,0\n")
    return folder, truths


def read_table(path):
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


def direct_attitude(path, method):
    """What the command should write, computed with direct calls."""
    with open(path) as stream:
        lines = stream.readlines()
    data = np.loadtxt(lines[1:] if lines[0][0].isalpha() else lines, delimiter=",")
    time, acc, gyro = data[:, 0], data[:, 1:4].copy(), data[:, 4:7].copy()
    dt = (time[-1] - time[0]) / (time.size - 1)
    start = acc[:int(round(1.0 / dt))]
    initial = orvanta.initial_quaternion(start, max_variance=0.01, min_norm=0.9 * 9.80665,
                                         max_norm=1.1 * 9.80665)
    if method == "mahony":
        quaternions = orvanta.mahony(gyro, acc, dt, initial)
    else:
        quaternions = orvanta.integrate_gyro(gyro, dt, initial, method="rk4")
    return time, quaternions, orvanta.yaw_pitch_roll(quaternions)


def check_attitude_file(output, name, method):
    written = np.loadtxt(output / f"{name}-attitude.csv", delimiter=",", skiprows=1)
    time, quaternions, angles = direct_attitude(output.parent / "recordings" / f"{name}.csv",
                                                method)
    assert same_bits(written[:, 0], time)
    assert same_bits(written[:, 1:5], quaternions)
    assert same_bits(written[:, 5:8], angles)
    return angles


def test_batch_on_a_local_cluster(recordings, capsys):
    folder, truths = recordings
    output = folder.parent / "attitude"
    status = batch.main([str(folder), str(output), "--workers", "2"])
    assert status == 1                                   # one recording is broken
    rows = read_table(output / "summary.csv")
    assert [row["recording"] for row in rows] == ["broken.csv", "turn-x.csv", "turn-z.csv"]
    assert rows[0]["status"].startswith("error:") and "line 3: column 5" in rows[0]["status"]
    assert "broken.csv" in capsys.readouterr().err
    for row in rows[1:]:
        name = row["recording"][:-4]
        angles = check_attitude_file(output, name, "mahony")
        assert row["status"] == "ok" and row["start"] == "still"
        assert int(row["samples"]) == angles.shape[0]
        assert float(row["final_yaw_rad"]) == angles[-1, 0]
        # The filter follows the simulated truth.
        true_angles = truths[name][-1].as_euler("ZYX")
        assert abs(angles[-1, 0] - true_angles[0]) < 0.05
        assert abs(angles[-1, 2] - true_angles[2]) < 0.05


def test_batch_on_an_existing_scheduler(recordings):
    folder, _ = recordings
    os.remove(folder / "broken.csv")
    output = folder.parent / "attitude"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        status = batch.main([str(folder), str(output), "--scheduler", cluster.scheduler_address,
                             "--method", "gyro-rk4"])
    assert status == 0
    for row in read_table(output / "summary.csv"):
        assert row["status"] == "ok" and row["method"] == "gyro-rk4"
        check_attitude_file(output, row["recording"][:-4], "gyro-rk4")


def test_an_unreachable_scheduler_gives_every_file_an_error_row(recordings):
    folder, _ = recordings
    output = folder.parent / "attitude"
    assert batch.parse_arguments([str(folder), str(output)]).scheduler_timeout == 10
    started = time.monotonic()
    status = batch.main([str(folder), str(output), "--scheduler", "tcp://127.0.0.1:1",
                         "--scheduler-timeout", "1"])
    assert status == 1 and time.monotonic() - started < 20  # not Dask's own 30 s
    rows = read_table(output / "summary.csv")
    assert [row["recording"] for row in rows] == ["broken.csv", "turn-x.csv", "turn-z.csv"]
    for row in rows:
        assert row["status"].startswith("error: the scheduler tcp://127.0.0.1:1 could not be "
                                        "reached within 1 s (--scheduler-timeout): OSError: "
                                        "Timed out"), row["status"]


def test_every_file_of_a_faulty_folder_gets_its_row(tmp_path, capsys):
    folder = tmp_path / "in"
    folder.mkdir()
    acc, gyro, _ = simulate(TURN_Z, DT, seed=3)
    write_csv(folder / "good.csv", acc, gyro, dt=DT, header=True)
    (folder / "latin1.csv").write_bytes("ax,ay,az,gx,gy,gz\n0,0,9.8\xb0,0,0,0\n".encode("latin-1"))
    os.mkfifo(folder / "fifo.csv")
    os.mkdir(folder / "folder.csv")
    (folder / "UPPER.CSV").write_bytes((folder / "good.csv").read_bytes())
    (folder / "twin.csv").write_bytes((folder / "good.csv").read_bytes())
    (folder / "twin.Csv").write_bytes((folder / "good.csv").read_bytes())
    (folder / ".hidden.csv").write_text("not a recording\n")
    # Subnormal time steps: uniform, but the start window is 1e323 samples.
    (folder / "huge-window.csv").write_text(
        "".join(f"{i * 5e-324!r},0,0,9.80665,0,0,0\n" for i in range(50)))
    before = {path.name: path.read_bytes() for path in folder.iterdir() if path.is_file()}
    output = tmp_path / "out"
    output.mkdir()
    (output / "summary.csv").write_text("an earlier run's summary\n")
    assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
    rows = {row["recording"]: row for row in read_table(output / "summary.csv")}
    assert sorted(rows) == ["UPPER.CSV", "fifo.csv", "folder.csv", "good.csv", "huge-window.csv",
                            "latin1.csv", "twin.Csv", "twin.csv"]
    for name in ("good.csv", "huge-window.csv", "UPPER.CSV"):
        assert rows[name]["status"] == "ok"
    assert rows["latin1.csv"]["status"].endswith("line 2: column 3: '9.8\\xb0' is not a number")
    assert rows["fifo.csv"]["status"].endswith("fifo.csv: not a regular file")
    assert rows["folder.csv"]["status"].endswith("folder.csv: is a directory")
    for name in ("twin.csv", "twin.Csv"):
        assert rows[name]["status"] == ("error: twin.Csv, twin.csv would all be written to "
                                        "twin-attitude.csv; none is written (rename all but one)")
    assert sorted(os.listdir(output)) == [".orvanta-batch.lock", "UPPER-attitude.csv",
                                          "good-attitude.csv", "huge-window-attitude.csv",
                                          "summary.csv"]
    assert before == {path.name: path.read_bytes() for path in folder.iterdir() if path.is_file()}
    # The output folder may not be the input folder, under any name.
    os.symlink(folder, tmp_path / "alias")
    with pytest.raises(SystemExit) as refused:
        batch.main([str(folder), str(tmp_path / "alias")])
    assert refused.value.code == 2 and "is the input folder" in capsys.readouterr().err
    assert before == {path.name: path.read_bytes() for path in folder.iterdir() if path.is_file()}


def test_names_one_in_case_are_refused_on_an_output_folder_that_folds_case(tmp_path, monkeypatch):
    from orvanta._output_files import folds_case

    assert not folds_case(str(tmp_path)) and os.listdir(tmp_path) == []
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    acc, gyro, _ = simulate(TURN_Z, DT, seed=3)
    for name in ("Walk.csv", "walk.csv", "other.csv"):
        write_csv(folder / name, acc, gyro, dt=DT, header=True)
    monkeypatch.setattr(batch, "folds_case", lambda folder: True)  # a FAT disk, say
    assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
    rows = {row["recording"]: row["status"] for row in read_table(output / "summary.csv")}
    assert rows["other.csv"] == "ok"
    for name in ("Walk.csv", "walk.csv"):
        assert rows[name] == ("error: Walk.csv, walk.csv would all be written to Walk-attitude.csv "
                              "and walk-attitude.csv, one file in this output folder, which folds "
                              "case; none is written (rename all but one)")
    assert not (output / "walk-attitude.csv").exists()


def test_names_that_are_not_utf8_appear_escaped_in_the_summary(tmp_path, capsys):
    """Latin-1 names of the folder and the files, and a control character,
    are written losslessly as escapes into a summary that is UTF-8."""
    folder = tmp_path / os.fsdecode(b"archiv-\xe9")
    folder.mkdir()
    acc, gyro, _ = simulate(TURN_Z, DT, seed=3)
    write_csv(folder / os.fsdecode(b"m\xfcnchen.csv"), acc, gyro, dt=DT, header=True)
    (folder / "tab\tand\\.csv").write_text("0,0,9.8,0,0,0\n0,0,x,0,0,0\n")
    output = tmp_path / "out"
    assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
    text = (output / "summary.csv").read_bytes().decode("utf-8")
    rows = {row["recording"]: row for row in csv.DictReader(text.splitlines())}
    assert rows["m\\xfcnchen.csv"]["status"] == "ok"
    assert rows["m\\xfcnchen.csv"]["attitude_file"] == "m\\xfcnchen-attitude.csv"
    assert os.path.exists(output / os.fsdecode(b"m\xfcnchen-attitude.csv"))
    broken = rows["tab\\x09and\\\\.csv"]["status"]
    assert "archiv-\\xe9" in broken and broken.endswith("line 2: column 3: 'x' is not a number")
    assert "tab\\x09and\\\\.csv" in capsys.readouterr().err


@pytest.mark.parametrize("arguments, message", [
    (["--kp", "nan"], "argument --kp: 'nan' is not a finite decimal number; it must be a number "
     "from 0 to 1000"),
    (["--kp", "1e308"], "argument --kp: must be a number from 0 to 1000, not 1e308"),
    (["--ki", "-1"], "argument --ki: must be a number from 0 to 1000, not -1"),
    (["--sample-period", "inf"], "argument --sample-period: 'inf' is not a finite decimal number"),
    (["--sample-period", "1e308"], "argument --sample-period: must be a number greater than 0 and "
     "at most 3600, not 1e308"),
    (["--sample-period", "1e-400"], "argument --sample-period: '1e-400' is out of range"),
    (["--scheduler-timeout", "0"], "argument --scheduler-timeout: must be a number greater than 0"),
    (["--time-tolerance", "2"], "argument --time-tolerance: must be a number from 0 to 1, not 2"),
    (["--still-window", "0"], "argument --still-window: must be a number greater than 0"),
    (["--min-norm", "11", "--max-norm", "10"], "--min-norm must not exceed --max-norm"),
    (["--method", "mahony-adaptive", "--kp", "0.01"], "must be at least its kpMin"),
    (["--method", "gyro", "--method", "mahony"], "argument --method: given twice"),
    (["--overwrite", "--overwrite"], "argument --overwrite: given twice"),
])
def test_options_are_checked(tmp_path, capsys, arguments, message):
    with pytest.raises(SystemExit) as refused:
        batch.main([str(tmp_path), str(tmp_path / "out")] + arguments)
    assert refused.value.code == 2 and message in capsys.readouterr().err


def test_an_output_folder_that_is_a_file_is_named_as_such(tmp_path, capsys):
    (tmp_path / "out").write_text("a file\n")
    with pytest.raises(SystemExit) as refused:
        batch.main([str(tmp_path), str(tmp_path / "out")])
    assert refused.value.code == 2
    assert f"the output folder {tmp_path / 'out'} exists and is not a folder" in capsys.readouterr().err


def test_a_failed_write_leaves_the_earlier_file_and_no_temporary(tmp_path):
    target = tmp_path / "summary.csv"
    target.write_text("earlier\n")

    def fail(stream):
        stream.write("half a table")
        raise OSError(28, "No space left on device")
    with pytest.raises(OSError, match=f"^cannot write {target}: No space left on device$"):
        batch.write_atomically(str(target), fail)
    assert os.listdir(tmp_path) == ["summary.csv"] and target.read_text() == "earlier\n"


def long_still_recording(path, samples):
    """A still recording with a time column, quick to write at any length."""
    rows = np.zeros((samples, 7))
    rows[:, 0] = np.arange(samples) * DT
    rows[:, 3] = 9.80665
    np.savetxt(path, rows, fmt="%.6f", delimiter=",", header="t,ax,ay,az,gx,gy,gz", comments="")


def written_temporary(output):
    """Whether a temporary file in output holds data; one renamed away
    between the listing and its size does not count."""
    for name in os.listdir(output):
        try:
            if name.endswith(".tmp") and os.path.getsize(output / name) > 0:
                return True
        except FileNotFoundError:
            pass
    return False


def wait_for_temporary(output, child):
    deadline = time.monotonic() + 120
    while not written_temporary(output):
        assert child.poll() is None and time.monotonic() < deadline, "no temporary file seen"
        time.sleep(0.002)


def test_a_process_killed_mid_write_leaves_no_partial_file_and_a_later_run_cleans_up(tmp_path):
    folder, output, empty = tmp_path / "in", tmp_path / "out", tmp_path / "empty"
    for made in (folder, output, empty):
        made.mkdir()
    long_still_recording(folder / "long.csv", 400_000)
    final = output / "long-attitude.csv"
    final.write_text("earlier complete output\n")
    code = "import sys; from orvanta import batch; batch.process_recording(sys.argv[1], sys.argv[2])"
    child = subprocess.Popen([sys.executable, "-c", code, str(folder / "long.csv"), str(output)])
    try:
        wait_for_temporary(output, child)
        child.send_signal(signal.SIGKILL)
    finally:
        child.wait()
    assert final.read_text() == "earlier complete output\n"
    leftovers = [name for name in os.listdir(output) if name != final.name]
    assert leftovers and all(name.startswith(".long-attitude.csv.") for name in leftovers)
    # A temporary file whose writer still holds it stays; the dead one's goes.
    live = output / ".other-attitude.csv.abcd1234.orvanta-batch.tmp"
    with open(live, "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        batch.main([str(empty), str(output)])
        assert sorted(os.listdir(output)) == sorted([".orvanta-batch.lock", final.name, live.name,
                                                     "summary.csv"])


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_removes_the_temporary_files_and_says_so_in_one_line(tmp_path, signum):
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    long_still_recording(folder / "long.csv", 400_000)
    # Like a terminal's Ctrl-C, SIGINT goes to the whole process group.
    child = subprocess.Popen([sys.executable, "-m", "orvanta.batch", str(folder), str(output),
                              "--workers", "1"], stderr=subprocess.PIPE, text=True,
                             start_new_session=True)
    try:
        wait_for_temporary(output, child)
        if signum == signal.SIGINT:
            os.killpg(child.pid, signum)
        else:
            child.send_signal(signum)
        _, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
    name = signal.Signals(signum).name
    assert child.returncode == 128 + signum, err
    assert "Traceback" not in err
    assert err.splitlines()[-1].startswith(f"orvanta-batch: interrupted by {name}; the recordings "
                                           "not finished have error rows in")
    assert sorted(os.listdir(output)) == [".orvanta-batch.lock", "summary.csv"]
    (row,) = read_table(output / "summary.csv")
    assert row["status"] == f"error: not processed: the run was interrupted by {name}"


def _signal_in_summary_write(monkeypatch):
    real = batch.write_atomically

    def signalled(path, write, *arguments, **keywords):
        def write_then_signal(stream):
            os.kill(os.getpid(), signal.SIGTERM)
            write(stream)
        real(path, write_then_signal, *arguments, **keywords)
    monkeypatch.setattr(batch, "write_atomically", signalled)


def _signal_before_the_work(monkeypatch):  # as the earlier summary is removed
    monkeypatch.setattr(batch, "remove_stale_temporaries",
                        lambda folder: os.kill(os.getpid(), signal.SIGTERM))


@pytest.mark.parametrize("signal_at, status", [
    (_signal_in_summary_write, "not a regular file"),
    (_signal_before_the_work, "error: not processed: the run was interrupted by SIGTERM"),
])
def test_a_signal_before_or_while_the_summary_is_written_leaves_it_whole(
        tmp_path, monkeypatch, capsys, signal_at, status):
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    os.mkfifo(folder / "fifo.csv")  # a row without a cluster
    (output / "summary.csv").write_text("an earlier run's summary\n")
    signal_at(monkeypatch)
    # Another thread, as Dask's are, which the system may give the signal to.
    release = threading.Event()
    other = threading.Thread(target=release.wait)
    other.start()
    try:
        assert batch.main([str(folder), str(output)]) == 128 + signal.SIGTERM
    finally:
        release.set()
        other.join()
    (row,) = read_table(output / "summary.csv")
    assert row["recording"] == "fifo.csv" and row["status"].endswith(status)
    assert capsys.readouterr().err.splitlines()[-1].startswith(
        "orvanta-batch: interrupted by SIGTERM; the recordings not finished have error rows in")


def test_a_ctrl_c_while_the_options_are_checked_prints_one_line(tmp_path, monkeypatch, capsys):
    # --report imports matplotlib there, which takes a while.
    monkeypatch.setattr(batch.report, "require_matplotlib",
                        lambda: os.kill(os.getpid(), signal.SIGINT))
    assert batch.main([str(tmp_path), str(tmp_path / "out"), "--report"]) == 130
    assert capsys.readouterr().err == "orvanta-batch: interrupted by SIGINT\n"
    assert not (tmp_path / "out").exists()


def test_a_ctrl_c_while_the_local_cluster_starts_stops_the_run(tmp_path):
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    long_still_recording(folder / "short.csv", 1000)
    child = subprocess.Popen([sys.executable, "-m", "orvanta.batch", str(folder), str(output),
                              "--workers", "2"], stderr=subprocess.PIPE, text=True,
                             start_new_session=True)
    try:  # the lock holds its holder from before the cluster starts
        lock, deadline = output / ".orvanta-batch.lock", time.monotonic() + 120
        while not (lock.exists() and lock.stat().st_size):
            assert child.poll() is None and time.monotonic() < deadline, "the run never started"
            time.sleep(0.002)
        os.killpg(child.pid, signal.SIGINT)
        _, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            os.killpg(child.pid, signal.SIGKILL)
    assert child.returncode == 130 and "Traceback" not in err, err
    (row,) = read_table(output / "summary.csv")
    assert row["status"] == "error: not processed: the run was interrupted by SIGINT"


def _busy(dask_worker):
    return len(dask_worker.state.executing) + len(dask_worker.state.ready)


def test_a_signal_gives_up_the_work_on_an_existing_scheduler(tmp_path):
    """Neither the recording a remote worker is busy with nor the one
    waiting gets an attitude file that the summary calls not processed."""
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    for name in ("a.csv", "b.csv"):
        long_still_recording(folder / name, 1_000_000)
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        child = subprocess.Popen([sys.executable, "-m", "orvanta.batch", str(folder), str(output),
                                  "--scheduler", cluster.scheduler_address],
                                 stderr=subprocess.PIPE, text=True)
        try:
            wait_for_temporary(output, child)
            child.send_signal(signal.SIGTERM)
            _, err = child.communicate(timeout=120)
        finally:
            if child.poll() is None:
                child.kill()
        deadline = time.monotonic() + 120
        while any(client.run(_busy).values()) or any(
                name.endswith(".tmp") for name in os.listdir(output)):
            assert time.monotonic() < deadline, "the worker never let the recording go"
            time.sleep(0.05)
    assert child.returncode == 128 + signal.SIGTERM, err
    assert sorted(os.listdir(output)) == [".orvanta-batch.lock", "summary.csv"]
    assert [row["status"] for row in read_table(output / "summary.csv")] == [
        "error: not processed: the run was interrupted by SIGTERM"] * 2


def test_a_second_run_on_the_output_folder_is_refused_or_waits(recordings, capsys):
    folder, _ = recordings
    os.remove(folder / "broken.csv")
    output = folder.parent / "attitude"
    output.mkdir()
    holder = folder_lock(str(output))
    holder.__enter__()
    try:
        assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
        err = capsys.readouterr().err
        assert f"the output folder {output} is in use by orvanta-batch, process {os.getpid()} on" in err
        assert not os.path.exists(output / "summary.csv")
        threading.Timer(1.0, holder.__exit__, (None, None, None)).start()
        assert batch.main([str(folder), str(output), "--workers", "1", "--wait"]) == 0
    finally:
        holder.__exit__(None, None, None)
    assert "waiting for orvanta-batch, process" in capsys.readouterr().err
    assert [row["status"] for row in read_table(output / "summary.csv")] == ["ok", "ok"]


def test_no_output_is_any_input_of_the_run(tmp_path):
    """A recording that is a link to another recording's output in the output
    folder: that output is not written over."""
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    write_csv(folder / "b.csv", acc, gyro, dt=DT)
    write_csv(output / "b-attitude.csv", acc, gyro, dt=DT)  # what a.csv holds
    before = (output / "b-attitude.csv").read_bytes()
    os.symlink(output / "b-attitude.csv", folder / "a.csv")
    assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
    rows = {row["recording"]: row["status"] for row in read_table(output / "summary.csv")}
    assert rows["a.csv"] == "ok"
    assert rows["b.csv"].endswith(f"its output {output / 'b-attitude.csv'} is an input recording "
                                  "of this run; not written over")
    assert (output / "b-attitude.csv").read_bytes() == before


def test_an_output_folder_inside_the_input_folder_is_no_recording(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    write_csv(folder / "a.csv", acc, gyro, dt=DT)
    output = folder / "out.csv"  # a name that recordings have
    for _ in range(2):  # the second run sees the first one's outputs
        assert batch.main([str(folder), str(output), "--workers", "1", "--report"]) == 0
        assert [row["recording"] for row in read_table(output / "summary.csv")] == ["a.csv"]
    assert sorted(os.listdir(folder)) == ["a.csv", "out.csv"]


def test_a_run_without_recordings_says_so_and_exits_with_1(tmp_path, capsys):
    output = tmp_path / "out"
    assert batch.main([str(tmp_path), str(output), "--report"]) == 1
    assert read_table(output / "summary.csv") == []
    assert f"orvanta-batch: no recordings in {tmp_path} (*.csv" in capsys.readouterr().err
    assert "No recordings: the input folder holds no *.csv file" in (output / "report.html").read_text()


def test_a_read_only_output_folder_stops_the_run_at_the_start_and_keeps_its_files(tmp_path):
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    write_csv(folder / "a.csv", acc, gyro, dt=DT)
    assert batch.main([str(folder), str(output), "--workers", "1", "--report"]) == 0
    before = {path.name: path.read_bytes() for path in output.iterdir()}
    command = [sys.executable, "-m", "orvanta.batch", str(folder), str(output), "--report"]
    if os.geteuid() == 0:  # root writes anywhere: a read-only mount, in a private namespace
        command = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" "$0" && '
                   'mount -o remount,ro,bind "$0" "$0" && exec "$@"', str(output), *command]
    else:
        output.chmod(0o555)
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    finally:
        output.chmod(0o755)
    assert run.returncode == 1, run.stderr
    # The lock file (a read-only mount) or the earlier summary (a mode 0555
    # folder), named with the system's reason.
    last = run.stderr.splitlines()[-1]
    assert last.startswith(("orvanta-batch: cannot lock the output folder",
                            f"orvanta-batch: cannot remove the earlier run's {output / 'summary.csv'}, "
                            "which this run replaces: ")) and str(output) in last, run.stderr
    assert "Traceback" not in run.stderr
    assert before == {path.name: path.read_bytes() for path in output.iterdir()}


def test_outputs_that_are_one_file_through_links_are_not_written(tmp_path, capsys):
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    for name in ("a.csv", "b.csv", "c.csv", "d.csv"):
        write_csv(folder / name, acc, gyro, dt=DT)
    os.symlink("summary.csv", output / "a-attitude.csv")
    os.symlink("c-attitude.csv", output / "b-attitude.csv")
    (output / "c-attitude.csv").write_text("an earlier attitude file\n")
    assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
    rows = {row["recording"]: row["status"] for row in read_table(output / "summary.csv")}
    assert rows == {
        "a.csv": "error: its output a-attitude.csv is the run's summary.csv (a link to it); not "
                 "written",
        "b.csv": "error: b.csv, c.csv would all be written to b-attitude.csv and c-attitude.csv, "
                 "one file; none is written (rename all but one)",
        "c.csv": "error: b.csv, c.csv would all be written to b-attitude.csv and c-attitude.csv, "
                 "one file; none is written (rename all but one)",
        "d.csv": "ok"}
    assert (output / "c-attitude.csv").read_text() == "an earlier attitude file\n"
    os.symlink("summary.csv", output / "report.html")
    assert batch.main([str(folder), str(output), "--report"]) == 2
    assert "are one file (a link); the one would replace the other" in capsys.readouterr().err
    assert len(read_table(output / "summary.csv")) == 4
    # Replacing the lock file would let a second run in.
    os.remove(output / "report.html")
    os.remove(output / "d-attitude.csv")
    os.symlink(".orvanta-batch.lock", output / "d-attitude.csv")
    assert batch.main([str(folder), str(output)]) == 1
    assert read_table(output / "summary.csv")[3]["status"] == (
        "error: its output d-attitude.csv is the run's .orvanta-batch.lock (a link to it); not "
        "written")


def test_a_lock_file_that_is_a_recording_is_not_written(tmp_path, capsys):
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    write_csv(folder / "a.csv", acc, gyro, dt=DT)
    before = (folder / "a.csv").read_bytes()
    os.link(folder / "a.csv", output / ".orvanta-batch.lock")
    assert batch.main([str(folder), str(output)]) == 1
    assert "is not a lock file of its own" in capsys.readouterr().err
    assert (folder / "a.csv").read_bytes() == before


def test_existing_outputs_keep_their_mode_links_and_protection(tmp_path):
    folder, output, elsewhere = tmp_path / "in", tmp_path / "out", tmp_path / "elsewhere"
    for made in (folder, output, elsewhere):
        made.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    for name in "abcd":
        write_csv(folder / f"{name}.csv", acc, gyro, dt=DT)
    for name, mode in (("a", 0o444), ("b", 0o600)):
        (output / f"{name}-attitude.csv").write_text("earlier\n")
        os.chmod(output / f"{name}-attitude.csv", mode)
    (elsewhere / "c.csv").write_text("earlier\n")
    os.symlink(elsewhere / "c.csv", output / "c-attitude.csv")
    os.symlink(elsewhere / "missing.csv", output / "d-attitude.csv")
    assert batch.main([str(folder), str(output), "--workers", "1"]) == 1
    rows = {row["recording"]: row["status"] for row in read_table(output / "summary.csv")}
    assert rows["a.csv"] == (f"error: {output / 'a-attitude.csv'} is read-only; not replaced "
                             "(give --overwrite to replace it)")
    assert (output / "a-attitude.csv").read_text() == "earlier\n"
    assert rows["b.csv"] == "ok" and stat.S_IMODE(os.stat(output / "b-attitude.csv").st_mode) == 0o600
    assert rows["c.csv"] == "ok" and os.path.islink(output / "c-attitude.csv")
    assert (elsewhere / "c.csv").read_text().startswith("t_s,qw")
    assert rows["d.csv"] == (f"error: {output / 'd-attitude.csv'} is a symbolic link to "
                             f"{elsewhere / 'missing.csv'}, which does not exist; not written")
    assert batch.main([str(folder), str(output), "--workers", "1", "--overwrite"]) == 1
    assert (output / "a-attitude.csv").read_text().startswith("t_s,qw")
    assert stat.S_IMODE(os.stat(output / "a-attitude.csv").st_mode) == 0o444


def test_the_given_sample_period_must_agree_with_a_time_column(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    write_csv(folder / "timed.csv", acc, gyro, dt=DT)
    write_csv(folder / "untimed.csv", acc, gyro)
    output = tmp_path / "out"
    arguments = [str(folder), str(output), "--workers", "1", "--sample-period"]
    assert batch.main(arguments + ["0.0047"]) == 1
    rows = {row["recording"]: row for row in read_table(output / "summary.csv")}
    assert rows["timed.csv"]["status"].endswith(
        "the time column gives a sample period of 0.01 s, not the given 0.0047 s (they differ by "
        "more than 1%)")
    assert rows["untimed.csv"]["status"] == "ok"
    assert float(rows["untimed.csv"]["sample_period_s"]) == 0.0047
    assert batch.main(arguments + ["0.01005", "--time-tolerance", "0.01"]) == 0
    rows = {row["recording"]: row for row in read_table(output / "summary.csv")}
    assert float(rows["timed.csv"]["sample_period_s"]) == pytest.approx(0.01, rel=1e-12)


def _worker_http_addresses(dask_worker):
    return distributed.comm.utils.get_tcp_server_addresses(dask_worker.http_server)


def test_a_local_cluster_listens_on_loopback_only_and_has_no_dashboard_unless_asked():
    reports = []
    for dashboard in (False, True):
        client, cluster = batch._start_client(batch.Cluster(workers=1, dashboard=dashboard),
                                              reports.append)
        try:
            scheduler = cluster.scheduler
            addresses = [scheduler.address] + list(cluster.scheduler_info["workers"])
            assert all(address.startswith("tcp://127.0.0.1:") for address in addresses)
            http = distributed.comm.utils.get_tcp_server_addresses(scheduler.http_server)
            for worker_http in client.run(_worker_http_addresses).values():
                http += worker_http
            assert {host for host, _ in http} == {"127.0.0.1"}
        finally:
            client.close()
            cluster.close()
    (report,) = reports
    assert report.startswith("orvanta-batch: dashboard at http://127.0.0.1:")


def test_progress_is_a_bar_on_a_terminal_and_a_line_per_file_otherwise():
    class Terminal(io.StringIO):
        def isatty(self):
            return True

    rows = [{"recording": "a.csv", "status": "ok"}, {"recording": "b.csv", "status": "error: bad"}]
    for stream, expected in ((io.StringIO(), "[1/2] a.csv: ok\n[2/2] b.csv: error: bad\n"),
                             (Terminal(), "b.csv: error: bad\n")):
        progress = Progress(2, stream)
        for row in rows:
            progress.finished(row)
        progress.close()
        assert expected in stream.getvalue()
    assert "2/2" in stream.getvalue() and "[2/2]" not in stream.getvalue()


def test_an_output_that_is_its_recording_under_another_name_is_not_written(tmp_path):
    acc, gyro, _ = simulate(TURN_X, DT, seed=4)
    recording = tmp_path / "walk.csv"
    write_csv(recording, acc, gyro, dt=DT, header=True)
    before = recording.read_bytes()
    output = tmp_path / "out"
    output.mkdir()
    os.link(recording, output / "walk-attitude.csv")
    row = batch.process_recording(str(recording), str(output))
    assert row["status"].startswith("error:") and "is an input recording" in row["status"]
    assert recording.read_bytes() == before


@pytest.mark.parametrize("stdout", ["full", "closed"])
def test_a_full_or_closed_standard_output_exits_with_1(tmp_path, monkeypatch, capsys, stdout):
    ok = dict.fromkeys(batch.SUMMARY_COLUMNS, "")
    ok.update(recording="a.csv", status="ok")
    monkeypatch.setattr(batch, "run", lambda *arguments, **keywords: [ok])
    stream = open("/dev/full", "w") if stdout == "full" else None
    monkeypatch.setattr("sys.stdout", stream)
    try:
        assert batch.main([str(tmp_path), str(tmp_path / "out")]) == 1
    finally:
        if stream is not None:
            try:
                stream.close()
            except OSError:
                pass
    assert "writing standard output failed" in capsys.readouterr().err


@pytest.mark.parametrize("failure, status", [
    (MemoryError(), "error: out of memory while processing r.csv"),
    (OverflowError("cannot convert float infinity to integer"),
     "error: OverflowError: cannot convert float infinity to integer"),
])
def test_any_exception_becomes_the_recordings_row(tmp_path, monkeypatch, failure, status):
    (tmp_path / "r.csv").write_text("0,0,9.8,0,0,0\n")

    def fail(*arguments):
        raise failure
    monkeypatch.setattr(batch, "read_recording", fail)
    row = batch.process_recording(str(tmp_path / "r.csv"), str(tmp_path))
    assert row["recording"] == "r.csv" and row["status"] == status


_PROCESS_RECORDING = batch.process_recording


def _die_on_doomed(path, output_dir, options=None):
    """process_recording, except that a worker given doomed.csv dies."""
    if os.path.basename(path) == "doomed.csv":
        os._exit(1)
    return _PROCESS_RECORDING(path, output_dir, options)


def test_a_killed_worker_gives_its_file_an_error_row(recordings, monkeypatch):
    import dask

    folder, _ = recordings
    (folder / "doomed.csv").write_bytes((folder / "turn-x.csv").read_bytes())
    output = folder.parent / "attitude"
    monkeypatch.setattr(batch, "process_recording", _die_on_doomed)
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}):
        status = batch.main([str(folder), str(output), "--workers", "2"])
    assert status == 1
    rows = {row["recording"]: row["status"] for row in read_table(output / "summary.csv")}
    assert sorted(rows) == ["broken.csv", "doomed.csv", "turn-x.csv", "turn-z.csv"]
    assert rows["doomed.csv"].startswith("error: the worker processing doomed.csv failed")
    # A file queued on the dying worker may share its fate, never its row.
    assert all(status == "ok" or status.startswith("error:") for status in rows.values())
