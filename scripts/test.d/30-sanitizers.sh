# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc; float-cast-overflow added, which gcc leaves out of "undefined"), with
# assertions on and every finding fatal, in build/sanitize. The huge-count
# test (label huge-count) is left out: AddressSanitizer cannot run under the
# address-space limit that test sets; the native stage runs it.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build="$ORVANTA_ROOT/build/sanitize"
sanitizers="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$ORVANTA_JOBS" -LE huge-count
