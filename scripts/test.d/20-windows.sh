# The 64-bit Windows build: Orvanta.dll and the test suite cross-built with
# mingw-w64, the tests run under Wine.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}" \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64
build="$ORVANTA_ROOT/build/windows"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ORVANTA_ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DEigen3_DIR=/usr/share/eigen3/cmake >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS"

# One persistent wineserver for the whole run, so that each test process
# starts in a fraction of a second, and a fresh Wine prefix of our own, made
# before any test runs (making one takes several seconds). Wine runs without
# a display; the .NET and HTML engines are not installed into the prefix.
export WINEPREFIX="$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
log "Creating the Wine prefix $WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "$ORVANTA_JOBS"
