"""Memory and speed of the two recording readers (the demo's C++ reader and
the Python package's batch reader) on one generated recording of many lines.

    python3 bench/recording_readers.py --cpp-reader build/bench/bench/orvanta_read_recording \
        [--lines 10000000] [--work DIR] [--report FILE]

Each reader runs in a process of its own, so that its peak resident memory
(ru_maxrss) is its own; the time is the wall time of the reading alone. The
recording has a time column and six sensor columns written with 9 to 17
significant digits, as loggers and spreadsheets write them. A report, not a
test: nothing here passes or fails.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PYTHON_READER = """
import resource, sys, time
sys.path.insert(0, sys.argv[2])
from orvanta.recordings import read_recording
start = time.perf_counter()
recording = read_recording(sys.argv[1])
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"samples {recording.acc.shape[0]} seconds {elapsed:.3f} peak_rss_mib {peak:.1f}")
"""


def write_recording(path, lines):
    rng = np.random.default_rng(10)
    with open(path, "w") as stream:
        stream.write("t,ax,ay,az,gx,gy,gz\n")
        block = 500_000
        for start in range(0, lines, block):
            count = min(block, lines - start)
            time = (np.arange(start, start + count) * 0.01)[:, None]
            acc = rng.normal([0, 0, 9.80665], 0.05, size=(count, 3))
            gyro = rng.normal(0, 0.01, size=(count, 3))
            np.savetxt(stream, np.hstack([time, acc, gyro]), fmt="%.9g", delimiter=",")


def measure(command):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed:\n{result.stderr}")
    fields = result.stdout.split()
    return dict(zip(fields[::2], fields[1::2]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpp-reader", required=True)
    parser.add_argument("--lines", type=int, default=10_000_000)
    parser.add_argument("--work", default=None)
    parser.add_argument("--report", default=None)
    parsed = parser.parse_args()
    with tempfile.TemporaryDirectory(dir=parsed.work) as work:
        path = os.path.join(work, "recording.csv")
        write_recording(path, parsed.lines)
        size = os.path.getsize(path) / 2 ** 20
        results = {
            "demo (C++)": measure([parsed.cpp_reader, path]),
            "batch (Python, numpy)": measure([sys.executable, "-c", PYTHON_READER, path,
                                              os.path.join(ROOT, "bindings", "python")]),
        }
    lines = [f"Recording readers on {parsed.lines} lines ({size:.0f} MiB)", "",
             "| reader | samples | seconds | peak RSS (MiB) | lines/s |", "|---|---|---|---|---|"]
    for name, result in results.items():
        rate = int(result["samples"]) / float(result["seconds"])
        lines.append(f"| {name} | {result['samples']} | {result['seconds']} | "
                     f"{result['peak_rss_mib']} | {rate / 1e6:.2f} M |")
    report = "\n".join(lines) + "\n"
    print(report)
    if parsed.report:
        with open(parsed.report, "w") as stream:
            stream.write(report)


if __name__ == "__main__":
    main()
