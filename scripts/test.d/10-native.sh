# The native Linux build of the library and its whole GoogleTest/CTest suite.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
# MPFR: the reference of the elementary-function accuracy test; mpmath: the
# generator of the elementary functions' constants, which a test reruns; qemu:
# a processor without AVX for the two-lane SSE2 paths.
ensure_packages "${BUILD_PACKAGES[@]}" libmpfr-dev python3-mpmath qemu-user
build="$ORVANTA_ROOT/build/native"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS"
ctest --test-dir "$build" --output-on-failure -j "$ORVANTA_JOBS"

# The arrays and conversion blocks choose AVX2 at run time; on an emulated
# processor without it (Nehalem) they take the SSE2 paths, which must give the
# same bits: the elementary functions' tests and the golden fingerprints again.
if [ "$(uname -m)" = x86_64 ]; then
  log "The SSE2 paths on an emulated processor without AVX (qemu-x86_64 -cpu Nehalem)"
  ORVANTA_EXPECTED_VECTORS=sse2 qemu-x86_64 -cpu Nehalem "$build/tests/elementary_tests" --gtest_brief=1
  qemu-x86_64 -cpu Nehalem "$build/tests/orvanta_golden" --compare "$ORVANTA_ROOT/tests/golden/fingerprints.txt"
fi
