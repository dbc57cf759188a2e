"""A small IMU simulator for the tests: still phases and turns at known,
constant body rates, with the exact attitude.

The attitude carries body into world coordinates (world z up). With a body
rate w held for the time t from the attitude R0 the attitude is
R0 * exp(w t), so the truth needs no numerical integration. A still
accelerometer reads the reaction to gravity, R^T (0, 0, g), in m/s^2.
"""

import numpy as np
from scipy.spatial.transform import Rotation

GRAVITY = 9.80665


def simulate(phases, dt, start=None, noise=0.0, seed=1):
    """phases: list of (duration_s, (wx, wy, wz) rad/s). Returns (acc, gyro,
    truth) with acc and gyro (n, 3) and truth a scipy Rotation of n
    attitudes, the attitude after each sample."""
    attitude = start if start is not None else Rotation.identity()
    rates, attitudes = [], []
    for duration, rate in phases:
        rate = np.asarray(rate, dtype=float)
        count = int(round(duration / dt))
        for k in range(1, count + 1):
            attitudes.append(attitude * Rotation.from_rotvec(rate * (k * dt)))
            rates.append(rate)
        attitude = attitude * Rotation.from_rotvec(rate * (count * dt))
    truth = Rotation.concatenate(attitudes)
    gyro = np.array(rates)
    acc = truth.inv().apply([0.0, 0.0, GRAVITY])
    if noise:
        generator = np.random.default_rng(seed)
        acc = acc + generator.normal(scale=noise, size=acc.shape)
        gyro = gyro + generator.normal(scale=noise * 0.1, size=gyro.shape)
    return acc, gyro, truth


def write_csv(path, acc, gyro, dt=None, header=True):
    """The recording layout: optional time column, then ax..az, gx..gz."""
    columns = [acc, gyro]
    names = ["ax", "ay", "az", "gx", "gy", "gz"]
    if dt is not None:
        columns.insert(0, (np.arange(acc.shape[0]) * dt)[:, None])
        names.insert(0, "t_s")
    np.savetxt(path, np.hstack(columns), fmt="%.17g", delimiter=",",
               header=",".join(names) if header else "", comments="")
