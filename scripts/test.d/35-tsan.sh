# The concurrency test (label threads: several threads running the series,
# statistics and calibration exports at once) built with ThreadSanitizer (gcc)
# in build/tsan; a data race fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build="$ORVANTA_ROOT/build/tsan"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS" --target thread_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" --output-on-failure -j "$ORVANTA_JOBS" -L threads
