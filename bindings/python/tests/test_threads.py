"""Several threads calling the library at once.

ctypes releases the interpreter lock for the duration of each call, so calls
from several threads really run at the same time; the library keeps no state,
so each must give exactly what it gives alone.
"""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import orvanta

from conftest import random_quaternions, requires, same_bits
from imu_simulation import simulate

THREADS = 6


def work(gyro, acc, quaternions):
    return (orvanta.yaw_pitch_roll(quaternions),
            orvanta.mahony(gyro, acc, 0.01, kp=1.5, ki=0.1),
            orvanta.variance(acc))


@requires("UpdateQuaternionSeriesByMahony", "GetVarianceVector3")
def test_concurrent_calls_give_the_results_of_serial_calls(rng):
    inputs = []
    for seed in range(THREADS):
        acc, gyro, _ = simulate([(0.5, (0, 0, 0)), (1.5, (0.3 * seed, -0.2, 0.6))], dt=0.01,
                                noise=0.05, seed=seed)
        inputs.append((gyro, acc, random_quaternions(rng, 5000)))
    expected = [work(*arguments) for arguments in inputs]
    barrier = threading.Barrier(THREADS)

    def run(arguments):
        barrier.wait()
        return [work(*arguments) for _ in range(5)]

    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(run, inputs))
    for repeated, alone in zip(results, expected):
        for result in repeated:
            assert all(same_bits(a, b) for a, b in zip(result, alone))


def step_loop(gyro, acc, kp):
    q, out = np.array([1.0, 0.0, 0.0, 0.0]), []
    for w, a in zip(gyro, acc):
        q = orvanta.mahony_step_adaptive(q, w, a, 0.01, kp_max=kp)
        out.append(orvanta.mahony_step(q, w, a, 0.01, kp=kp))
    return np.array(out)


@requires("UpdateQuaternionByMahony", "UpdateQuaternionByMahonyAdaptive")
def test_per_sample_steps_from_several_threads_give_their_serial_results():
    # Each thread with its own gain, so that a block of arguments shared
    # between threads would mix their samples or their parameters.
    inputs = []
    for seed in range(THREADS):
        acc, gyro, _ = simulate([(0.5, (0.2 * seed, 0, 0)), (1.0, (0.3, -0.2, 0.6))], dt=0.01,
                                noise=0.05, seed=seed)
        inputs.append((gyro, acc, 0.5 + 0.3 * seed))
    expected = [step_loop(*arguments) for arguments in inputs]
    barrier = threading.Barrier(THREADS)

    def run(arguments):
        barrier.wait()
        return step_loop(*arguments)

    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(run, inputs))
    assert all(same_bits(result, alone) for result, alone in zip(results, expected))


def test_other_threads_run_while_a_call_is_inside_the_library():
    # A Python thread counts while this thread is inside one long call. Were
    # the interpreter lock held during calls, the counter would stand still
    # for the call's duration (but for one switch interval at its end).
    quaternions = random_quaternions(np.random.default_rng(5), 1_000_000)
    counter = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counter[0] += 1

    thread = threading.Thread(target=count)
    thread.start()
    try:
        time.sleep(0.05)                    # the counter's own rate, lock free
        before, start = counter[0], time.perf_counter()
        time.sleep(0.05)
        rate = (counter[0] - before) / (time.perf_counter() - start)
        before, start = counter[0], time.perf_counter()
        orvanta.yaw_pitch_roll(quaternions)
        during, duration = counter[0] - before, time.perf_counter() - start
    finally:
        stop.set()
        thread.join()
    assert duration > 0.02, "the call was too short to tell"
    assert during > 0.25 * rate * duration
