"""The batch command on simulated recordings, on a two-worker local Dask
cluster and on an existing scheduler, checked against direct calls."""

import csv
import os

import numpy as np
import pytest

import orvanta
from orvanta import batch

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
