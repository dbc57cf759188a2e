# The libFuzzer target over all exports (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, run for a bounded time on a copy
# of the seed corpus fuzz/corpus, so that the repository is not modified. Any
# finding fails the stage; its input is kept in build/fuzz/findings and, once
# the fault is mended, belongs in fuzz/corpus as a regression case.
# ORVANTA_FUZZ_SECONDS sets the time (default 120).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
build="$ORVANTA_ROOT/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_BUILD_FUZZERS=ON -DORVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS" --target orvanta_fuzz

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$ORVANTA_ROOT"/fuzz/corpus/* "$corpus"/
findings="$build/findings"
rm -rf "$findings"
mkdir -p "$findings"
fuzz_log="$build/fuzz.log"
seconds="${ORVANTA_FUZZ_SECONDS:-120}"
log "Fuzzing every export for ${seconds} s ($(ls "$corpus" | wc -l) seed inputs)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ORVANTA_FUZZ_STATS=1  # how many inputs reached the end of a calibration fit
if "$build/fuzz/orvanta_fuzz" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$fuzz_log" 2>&1; then
  grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)|fit statistics)' "$fuzz_log"
  grep -E '^#[0-9]+[[:space:]]+DONE' "$fuzz_log" || true  # the edges (cov) and features (ft) reached
  echo "No findings."
else
  echo "The fuzzer found a fault (full log: $fuzz_log):" >&2
  grep -v -E '^#[0-9]+' "$fuzz_log" | tail -n 60 >&2
  echo "Inputs that reproduce it: $(ls "$findings")" >&2
  echo "Rerun one with: $build/fuzz/orvanta_fuzz <input>" >&2
  exit 1
fi
