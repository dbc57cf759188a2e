#!/usr/bin/env bash
# Builds the benchmark suite (bench/) in build/bench and runs it: the time per
# sample of every export family, the reference loops, and the speed targets,
# each a ratio of two medians of the same run. Prints Google Benchmark's table,
# then the per-sample and target tables (also written to
# build/bench/bench-report.md), the conversions from Python against numpy
# (build/bench/python-report.md), then the memory and speed of the two
# recording readers (build/bench/readers-report.md). Exits with status 3 when
# a target is missed.
# Extra arguments go to the benchmark binary, for example
#   bash scripts/bench.sh --benchmark_filter='Mahony'
# Not part of the test command: timings belong here, never in tests.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev python3-numpy
build="$ORVANTA_ROOT/build/bench"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DORVANTA_BUILD_BENCHMARKS=ON -DORVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS" --target orvanta_bench

# One core for the whole run (the last one), so that the process does not
# migrate between measurements; repetitions interleaved at random, so that a
# slow spell of the machine spreads over all benchmarks instead of one.
pin=()
if command -v taskset >/dev/null 2>&1; then
  pin=(taskset -c "$(($(nproc) - 1))")
fi
log "Running the benchmarks (a few minutes)"
"${pin[@]}" "$build/bench/orvanta_bench" \
  --benchmark_repetitions=25 --benchmark_min_time=0.02 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --report="$build/bench-report.md" "$@" || status=$?

# The two yaw/pitch/roll conversions from Python against numpy's whole-array
# formulas (target: at least twice as fast), on this build's library.
log "Conversions from Python against numpy"
PYTHONPATH="$ORVANTA_ROOT/bindings/python" ORVANTA_LIBRARY="$build/src/libOrvanta.so" \
  "${pin[@]}" /usr/bin/python3 "$ORVANTA_ROOT/bench/python_conversions.py" \
  --report "$build/python-report.md" || python_status=$?
if [ -n "${python_status:-}" ]; then
  [ "$python_status" -eq 3 ] || { echo "bench/python_conversions.py failed ($python_status)" >&2; exit 1; }
  status="${status:-3}"
fi

# The numpy layer's per-sample functions one sample at a time, as a Python
# loop calls them (target: at most 3 us per call), on this build's library.
log "Per-sample functions from Python"
PYTHONPATH="$ORVANTA_ROOT/bindings/python" ORVANTA_LIBRARY="$build/src/libOrvanta.so" \
  "${pin[@]}" /usr/bin/python3 "$ORVANTA_ROOT/bench/python_single_calls.py" \
  --report "$build/python-single-calls-report.md" || single_status=$?
if [ -n "${single_status:-}" ]; then
  [ "$single_status" -eq 3 ] || { echo "bench/python_single_calls.py failed ($single_status)" >&2; exit 1; }
  status="${status:-3}"
fi

# The two recording readers on a 10-million-line recording: memory and speed
# (a report only).
cmake --build "$build" -j "$ORVANTA_JOBS" --target orvanta_read_recording
log "Recording readers on a 10-million-line recording (about a minute)"
/usr/bin/python3 "$ORVANTA_ROOT/bench/recording_readers.py" \
  --cpp-reader "$build/bench/orvanta_read_recording" --work "$build" --report "$build/readers-report.md"
exit "${status:-0}"
