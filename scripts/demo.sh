#!/usr/bin/env bash
# Builds the demo and runs it: a simulated IMU is calibrated and tracked four
# ways, and the report compares each method with the true attitude. The chart
# of the run lands in build/native/orvanta-demo.svg (ORVANTA_DEMO_BUILD_DIR
# names another build folder).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build="${ORVANTA_DEMO_BUILD_DIR:-$ORVANTA_ROOT/build/native}"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
log "Building the demo in $build"
if ! output=$(cmake --build "$build" -j "$ORVANTA_JOBS" --target orvanta_demo 2>&1); then
  printf '%s\n' "$output" >&2
  exit 1
fi
log "Running $build/examples/demo/orvanta-demo"
cd "$build"
./examples/demo/orvanta-demo
