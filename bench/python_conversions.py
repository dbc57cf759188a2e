#!/usr/bin/env python3
"""The two yaw/pitch/roll conversions from Python: orvanta.yaw_pitch_roll on
an (n, 4) array and orvanta.quaternion_from_yaw_pitch_roll on an (n, 3) array
against the same formulas written with numpy's whole-array operations (the
plain formulas, without the library's handling of the gimbal lock and of
degenerate quaternions, which favours numpy). Prints the best of several runs
of each and their ratio; exits with 3 when orvanta is not at least
TARGET times as fast as numpy.

    python3 bench/python_conversions.py [--report FILE]

The package is imported as installed or from PYTHONPATH (bindings/python),
the library as ORVANTA_LIBRARY names it (scripts/bench.sh sets both).
"""
import argparse
import sys
import time

import numpy as np

import orvanta
import target_report

TARGET = 2.0
SIZES = (10_000, 100_000, 1_000_000)


def numpy_yaw_pitch_roll(q):
    w, x, y, z = (q / np.sqrt(np.sum(q * q, axis=1))[:, None]).T
    pitch = np.arcsin(np.clip(2 * x * z - 2 * w * y, -1.0, 1.0))
    roll = np.arctan2(2 * y * z + 2 * w * x, 1 - 2 * (y * y + x * x))
    yaw = np.arctan2(2 * x * y + 2 * w * z, 1 - 2 * (z * z + y * y))
    return np.stack((yaw, pitch, roll), axis=1)


def numpy_quaternion_from_yaw_pitch_roll(angles):
    half = 0.5 * angles
    cy, cp, cr = np.cos(half).T
    sy, sp, sr = np.sin(half).T
    # qz(yaw) * qy(-pitch) * qx(roll)
    return np.stack((cy * cp * cr - sy * sp * sr, cy * cp * sr + sy * sp * cr,
                     sy * cp * sr - cy * sp * cr, sy * cp * cr + cy * sp * sr), axis=1)


def best_time(function, argument, runs):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        function(argument)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", help="also write the table (Markdown) to this file")
    args = parser.parse_args()

    rng = np.random.default_rng(1)
    lines = ["| Conversion | n | orvanta (ns/sample) | numpy (ns/sample) | numpy / orvanta | target |",
             "|---|---:|---:|---:|---:|---|"]
    missed = 0
    for n in SIZES:
        angles = np.column_stack((rng.uniform(-np.pi, np.pi, n), rng.uniform(-1.5, 1.5, n),
                                  rng.uniform(-np.pi, np.pi, n)))
        quaternions = orvanta.quaternion_from_yaw_pitch_roll(angles)
        cases = (("yaw_pitch_roll, (n, 4)", orvanta.yaw_pitch_roll, numpy_yaw_pitch_roll, quaternions),
                 ("quaternion_from_yaw_pitch_roll, (n, 3)", orvanta.quaternion_from_yaw_pitch_roll,
                  numpy_quaternion_from_yaw_pitch_roll, angles))
        runs = max(3, 2_000_000 // n)
        for name, ours, theirs, argument in cases:
            if not np.allclose(ours(argument), theirs(argument), rtol=0, atol=1e-12):
                print(f"the numpy formulas of {name} disagree with orvanta", file=sys.stderr)
                return 1
            t_ours = best_time(ours, argument, runs)
            t_theirs = best_time(theirs, argument, runs)
            ratio = t_theirs / t_ours
            met = ratio >= TARGET
            missed += not met
            lines.append(f"| {name} | {n:,} | {1e9 * t_ours / n:.1f} | {1e9 * t_theirs / n:.1f} | "
                         f"{ratio:.2f} | {'yes' if met else '**NO**'} (>= {TARGET}) |")
    return target_report.finish(lines, missed, args.report)


if __name__ == "__main__":
    sys.exit(main())
