#!/usr/bin/env python3
"""The numpy layer's per-sample functions called one sample at a time, as a
Python loop over a recording calls them: microseconds per call of each,
next to the bare ctypes call of its export with ready-made arguments (the
cost of a ctypes call converting each argument). Prints the best of several
runs, the runs of all functions interleaved so that a slow spell of the
machine spreads over all of them; exits with 3 when a function takes more
than TARGET_US per call.

    python3 bench/python_single_calls.py [--report FILE]

The package is imported as installed or from PYTHONPATH (bindings/python),
the library as ORVANTA_LIBRARY names it. The times depend on the machine and
on its load: run it on an otherwise idle machine.
"""
import argparse
import ctypes
import math
import sys
import timeit

import numpy as np

import orvanta
import target_report
from orvanta import _library

TARGET_US = 3.0
CALLS = 5_000
RUNS = 25


def best_per_call_us(functions):
    """The best time per call of each function, in microseconds, over RUNS
    interleaved runs of CALLS calls."""
    best = [math.inf] * len(functions)
    for _ in range(RUNS):
        for index, function in enumerate(functions):
            best[index] = min(best[index], timeit.timeit(function, number=CALLS))
    return [1e6 * time / CALLS for time in best]


def bare_call(name, argument_types, arguments):
    """The export as a ctypes function with plain argument types, called with
    arguments that need no conversion but to C doubles, the interpreter lock
    kept as the numpy layer's single-sample calls keep it."""
    function = _library.function(name, argument_types, ctypes.c_int32)
    return lambda: function(*arguments)


def cases():
    double = ctypes.c_double
    quaternion_type, triple_type = double * 4, double * 3
    quaternion = orvanta.quaternion_from_yaw_pitch_roll([0.3, 0.2, 0.1])
    gyro, acc = np.array([0.1, -0.2, 0.3]), np.array([0.2, 0.5, 9.7])
    q_in, q_out, t_in, t_out = quaternion_type(*quaternion), quaternion_type(), \
        triple_type(*gyro), triple_type()
    window = (2.0, 0.05, 1.05 * orvanta.GRAVITY, 1.5 * orvanta.GRAVITY,
              0.95 * orvanta.GRAVITY, 0.5 * orvanta.GRAVITY)
    mahony_arguments = (q_in, *gyro.tolist(), *acc.tolist(), 0.01, 2.0, orvanta.GRAVITY, q_out)
    adaptive_arguments = (q_in, *gyro.tolist(), *acc.tolist(), 0.01, *window, 0.0,
                          orvanta.GRAVITY, q_out)
    return [
        ("mahony_step(q, gyro, acc, dt)", lambda: orvanta.mahony_step(quaternion, gyro, acc, 0.01),
         bare_call("UpdateQuaternionByMahony", (quaternion_type,) + (double,) * 9
                   + (quaternion_type,), mahony_arguments)),
        ("mahony_step(..., kp=1.5)",
         lambda: orvanta.mahony_step(quaternion, gyro, acc, 0.01, kp=1.5), None),
        ("mahony_step_adaptive(q, gyro, acc, dt)",
         lambda: orvanta.mahony_step_adaptive(quaternion, gyro, acc, 0.01),
         bare_call("UpdateQuaternionByMahonyAdaptive", (quaternion_type,) + (double,) * 15
                   + (quaternion_type,), adaptive_arguments)),
        ("gyro_step(q, gyro, dt)", lambda: orvanta.gyro_step(quaternion, gyro, 0.01),
         bare_call("UpdateQuaternionByGyro", (quaternion_type,) + (double,) * 4
                   + (quaternion_type,), (q_in, *gyro.tolist(), 0.01, q_out))),
        ("gyro_step(..., method='rk4')",
         lambda: orvanta.gyro_step(quaternion, gyro, 0.01, method="rk4"), None),
        ("adaptive_kp(norm)", lambda: orvanta.adaptive_kp(10.5),
         bare_call("ComputeAdaptiveKp", (double,) * 8 + (double * 1,),
                   (10.5, *window, orvanta.GRAVITY, (double * 1)()))),
        ("yaw_pitch_roll(q)", lambda: orvanta.yaw_pitch_roll(quaternion),
         bare_call("GetYawPitchRoll", (quaternion_type, triple_type), (q_in, t_out))),
        ("quaternion_from_yaw_pitch_roll(angles)",
         lambda: orvanta.quaternion_from_yaw_pitch_roll(gyro),
         bare_call("GetQuaternionFromYawPitchRoll", (double,) * 3 + (quaternion_type,),
                   (*gyro.tolist(), q_out))),
        ("rotate_vector(q, v)", lambda: orvanta.rotate_vector(quaternion, gyro),
         bare_call("QuaternionRotateVector3", (quaternion_type, triple_type, triple_type),
                   (q_in, t_in, t_out))),
        ("gravity_body(q)", lambda: orvanta.gravity_body(quaternion), None),
        ("normalize_quaternion(q)", lambda: orvanta.normalize_quaternion(quaternion), None),
        ("body_quaternion(q, r)", lambda: orvanta.body_quaternion(quaternion, quaternion), None),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", help="also write the table (Markdown) to this file")
    args = parser.parse_args()
    lines = ["| Function, one sample | us per call | bare ctypes call (us) | target |",
             "|---|---:|---:|---|"]
    missed = 0
    table = cases()
    functions = [function for _, function, _ in table]
    bares = [bare for _, _, bare in table if bare is not None]
    times = best_per_call_us(functions + bares)
    bare_times = iter(times[len(functions):])
    for (name, _, bare), time in zip(table, times):
        met = time <= TARGET_US
        missed += not met
        bare_text = f"{next(bare_times):.2f}" if bare is not None else ""
        lines.append(f"| {name} | {time:.2f} | {bare_text} | "
                     f"{'yes' if met else '**NO**'} (<= {TARGET_US}) |")
    return target_report.finish(lines, missed, args.report)


if __name__ == "__main__":
    sys.exit(main())
