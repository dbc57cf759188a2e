# The native Linux build of the library and its whole GoogleTest/CTest suite.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}" libmpfr-dev  # MPFR: the reference of the elementary-function accuracy test
build="$ORVANTA_ROOT/build/native"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS"
ctest --test-dir "$build" --output-on-failure -j "$ORVANTA_JOBS"
